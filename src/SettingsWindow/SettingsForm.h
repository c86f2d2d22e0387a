#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QFormLayout;
class QGroupBox;
class QLabel;
class QVBoxLayout;
class QWidget;

// The pieces every settings tab is built from: a page that scrolls when its sections do not
// fit, sections (a titled group around a form), and the small explanatory texts.
namespace SettingsForm {

// A page for one tab; its sections go into the returned layout, top to bottom.
QVBoxLayout* page(QWidget* tab);
// A section with a header (none when `header` is empty) holding a form.
QFormLayout* section(QVBoxLayout* page, const QString& header);
// A wrapping text in the caption font and the secondary colour.
QLabel* caption(const QString& text);
// The symbol and text of a warning, in orange: the conflict of a shortcut, a refused registration.
QWidget* warning(const QString& text, double fontScale);

QFont captionFont();
QFont smallFont();
QColor secondaryTextColor();
QColor orange();
QColor green();

} // namespace SettingsForm
