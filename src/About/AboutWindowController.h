#pragma once

#include "About/AboutView.h"

#include <QDialog>
#include <QObject>
#include <QString>

#include <memory>

class BundleInfo;
class QIcon;
class QWidget;
class Workspace;

// Owns the about window: titled and closable, 380 points wide and as tall as its content,
// created once and kept when closed (closing only hides it).
class AboutWindowController : public QObject {
    Q_OBJECT
public:
    static inline const QString windowTitle = QStringLiteral("About BrimlowDesktop");

    // Builds the window from the bundle information as it is now; not shown and not centred.
    AboutWindowController(const BundleInfo& bundle, AboutView::Credit credit, const QIcon& icon, Workspace& workspace,
        QObject* parent = nullptr);
    ~AboutWindowController() override;

    QWidget* window() const { return m_window.get(); }
    AboutView* view() const { return m_view; }

private:
    std::unique_ptr<QDialog> m_window;
    AboutView* m_view = nullptr;
};
