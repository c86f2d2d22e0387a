#include "About/AboutView.h"

#include "About/FirstUseYear.h"
#include "UI/Divider.h"
#include "UI/TextStyle.h"
#include "platform/BundleInfo.h"
#include "platform/DesktopTerms.h"
#include "platform/Workspace.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Shown in place of a version or build the bundle lacks, so the line can read "Version — (build
// —)".
const QString emDash = QStringLiteral("\u2014");

// Plain-text format keeps bundle and credit strings from being read as markup. A secondary label
// recolours WindowText from its own palette through TextStyle::secondary.
QLabel* text(const QString& content, TextStyle::Style style, std::optional<QFont::Weight> weight, bool secondary,
    QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyle::font(style, weight));
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, TextStyle::secondary(palette));
        label->setPalette(palette);
    }
    return label;
}

// A nested column spaced at 4 instead of the outer 16, so related lines read as one group. The
// parent layout takes it over before it is returned.
QVBoxLayout* stack(QVBoxLayout* parent)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    parent->addLayout(column);
    return column;
}

} // namespace

// The name falls back from the display name, to the bundle name, to a fixed literal.
AboutView::AboutView(const BundleInfo& bundle, Credit credit, const QIcon& icon, Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_appName(bundle.string(BundleInfo::displayNameKey)
                    .value_or(bundle.string(BundleInfo::nameKey).value_or(QStringLiteral("BrimlowDesktop"))))
    , m_version(bundle.string(BundleInfo::shortVersionKey).value_or(emDash))
    , m_build(bundle.string(BundleInfo::buildKey).value_or(emDash))
    , m_credit(std::move(credit))
    , m_workspace(workspace)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    if (!icon.isNull()) {
        m_icon = new QLabel(this);
        // Requesting the pixmap at the device pixel ratio keeps the icon sharp on dense screens,
        // while the fixed size holds it at 96 logical points.
        m_icon->setPixmap(icon.pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
        m_icon->setFixedSize(iconSize, iconSize);
        m_icon->setScaledContents(true);
        m_icon->setAccessibleName(m_appName);
        column->addWidget(m_icon, 0, Qt::AlignHCenter);
    }

    QVBoxLayout* identity = stack(column);
    identity->addWidget(text(m_appName, TextStyle::Style::title2, QFont::DemiBold, false, this));
    identity->addWidget(text(QStringLiteral("Version %1 (build %2)").arg(m_version, m_build), TextStyle::Style::caption,
        std::nullopt, true, this));
    identity->addWidget(
        text(DesktopTerms::text(u"Screenshots, scrolling capture, screen recording and annotation for macOS"),
            TextStyle::Style::callout, std::nullopt, true, this));

    column->addWidget(divider(this));

    QVBoxLayout* developer = stack(column);
    developer->addWidget(text(QStringLiteral("Developer"), TextStyle::Style::caption, QFont::DemiBold, true, this));
    developer->addWidget(text(m_credit.developerName, TextStyle::Style::headline, std::nullopt, false, this));
    developer->addWidget(text(m_credit.developerRole, TextStyle::Style::callout, std::nullopt, true, this));
    m_link = new QLabel(this);
    m_link->setTextFormat(Qt::RichText);
    // The label is rich text, so the encoded URL and the visible address are both HTML-escaped. An
    // address containing '&' or '<' therefore cannot break the anchor.
    m_link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                        .arg(mailURL(m_credit.supportAddress).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                            m_credit.supportAddress.toHtmlEscaped()));
    m_link->setFont(TextStyle::font(TextStyle::Style::callout));
    m_link->setAlignment(Qt::AlignHCenter);
    m_link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // With external opening off, a click reaches only the lambda below, which hands the URL to the
    // workspace.
    m_link->setOpenExternalLinks(false);
    m_link->setAccessibleName(m_credit.supportAddress);
    connect(m_link, &QLabel::linkActivated, this, [this] { m_workspace.openUrl(mailURL(m_credit.supportAddress)); });
    developer->addWidget(m_link);

    column->addWidget(text(QStringLiteral("\u00A9 %1 %2").arg(currentYear(), m_credit.developerName),
        TextStyle::Style::caption, std::nullopt, true, this));

    setFixedWidth(contentWidth);
}

QUrl AboutView::mailURL(const QString& supportAddress)
{
    return QUrl(QStringLiteral("mailto:") + supportAddress + QStringLiteral("?subject=BrimlowDesktop"));
}

QString AboutView::currentYear()
{
    // Being static, this is built on the first call and reused. Every later view shows that same
    // year, even after the calendar year changes.
    static FirstUseYear year;
    return year.value();
}

int AboutView::fittingHeight() const
{
    QLayout* column = layout();
    // Word-wrapped labels give the layout a height-for-width, so the height is measured at
    // contentWidth (380). Otherwise the plain size hint is used.
    return column->hasHeightForWidth() ? column->totalHeightForWidth(contentWidth) : column->totalSizeHint().height();
}
