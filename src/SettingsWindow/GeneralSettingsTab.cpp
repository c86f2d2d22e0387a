/*
 * Builds the General page of the settings window and keeps it in step with AppSettings in both
 * directions. Each control writes its setting as soon as the user changes it. refresh() then reads
 * every value back from the store with the controls' signals blocked, so showing a value never
 * writes it again. refresh runs at construction, on each show, whenever the program becomes active
 * and after any displayed setting changes, so all display logic sits in that one method.
 */
#include "SettingsWindow/GeneralSettingsTab.h"

#include "Settings/AppSettings.h"
#include "SettingsWindow/SettingsForm.h"
#include "UI/MiddleElidedLabel.h"
#include "platform/DesktopTerms.h"
#include "platform/LoginItemService.h"
#include "platform/OpenPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// Slider positions are thousandths of quality: positions 300 to 1000 stand for 0.3 to 1.0.
constexpr int sliderMinimum = 300;
constexpr int sliderMaximum = 1000;
// Shared by the button's tooltip and the folder panel's message.
const QString folderHelp = QStringLiteral("Choose the destination folder for saved images");

QString formatTitle(ImageFormat format)
{
    return format == ImageFormat::jpeg ? QStringLiteral("JPEG (smaller files, good for sharing)")
                                       : QStringLiteral("PNG (full quality, larger files)");
}

} // namespace

GeneralSettingsTab::GeneralSettingsTab(const SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    AppSettings& settings = m_services.settings;
    QVBoxLayout* page = SettingsForm::page(this);

    m_fileForm = SettingsForm::section(page, QStringLiteral("Destination and file format"));
    {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        // Shows the resolved folder rather than the stored string; refresh fills it in.
        m_path = new MiddleElidedLabel;
        QFont mono = SettingsForm::captionFont();
        mono.setFamily(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        m_path->setFont(mono);
        m_path->setToolTip(QStringLiteral("Folder for automatically saved images"));
        auto* choose = new QPushButton(QStringLiteral("Choose Folder\u2026"));
        choose->setToolTip(folderHelp);
        choose->setAccessibleName(choose->text());
        connect(choose, &QPushButton::clicked, this, &GeneralSettingsTab::chooseFolder);
        line->addWidget(m_path, 1);
        line->addWidget(choose);
        m_fileForm->addRow(row);
    }
    {
        m_format = new QComboBox;
        // The item data holds the enum value as an int, which refresh looks up with findData and
        // the activated handler casts back.
        for (ImageFormat format : ImageFormats::allCases)
            m_format->addItem(formatTitle(format), QVariant::fromValue(int(format)));
        m_format->setToolTip(QStringLiteral("PNG keeps full quality; JPEG makes smaller files"));
        m_format->setAccessibleName(QStringLiteral("Image format"));
        auto* label = new QLabel(QStringLiteral("Image format"));
        label->setBuddy(m_format);
        m_fileForm->addRow(label, m_format);
        // activated fires only on a user's choice and not on setCurrentIndex, so refresh cannot
        // write the format back through it.
        connect(m_format, &QComboBox::activated, this,
            [this](int index) { m_services.settings.setFormat(ImageFormat(m_format->itemData(index).toInt())); });
    }
    {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        m_quality = new QSlider(Qt::Horizontal);
        m_quality->setRange(sliderMinimum, sliderMaximum);
        m_quality->setSingleStep(10);
        m_quality->setPageStep(50);
        m_quality->setAccessibleName(QStringLiteral("JPEG quality"));
        m_qualityPercent = new QLabel;
        QFont digits = font();
        digits.setStyleHint(QFont::Monospace);
        digits.setFamily(QStringLiteral("monospace"));
        m_qualityPercent->setFont(digits);
        // Wide enough for "100%", so the slider does not shift as the number changes.
        m_qualityPercent->setMinimumWidth(QFontMetrics(digits).horizontalAdvance(QStringLiteral("100%")));
        m_qualityPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(m_quality, 1);
        line->addWidget(m_qualityPercent);
        auto* label = new QLabel(QStringLiteral("JPEG quality"));
        label->setBuddy(m_quality);
        m_fileForm->addRow(label, row);
        // Only a move of the slider writes; a value stored outside its range stays until then.
        connect(m_quality, &QSlider::valueChanged, this,
            [this](int position) { m_services.settings.setJpegQuality(position / 1000.0); });
    }

    m_startupForm = SettingsForm::section(page, QStringLiteral("Startup"));
    toggle(m_startupForm, QStringLiteral("Launch at Startup"),
        QStringLiteral("Open BrimlowDesktop automatically after you log in"), &AppSettings::launchAtLogin,
        &AppSettings::setLaunchAtLogin, &AppSettings::launchAtLoginChanged);
    // Shown only while the login item needs approval; refresh decides each time.
    m_approvalNote = SettingsForm::caption(DesktopTerms::text(
        u"Login item is turned off in System Settings > General > Login Items. Enable BrimlowDesktop there."));
    m_startupForm->addRow(m_approvalNote);

    QFormLayout* capture = SettingsForm::section(page, QStringLiteral("Capture"));
    toggle(capture, QStringLiteral("Capture All Displays"),
        QStringLiteral("On: capture every display as one image \u2022 Off: capture only the display the pointer is on"),
        &AppSettings::captureAllDisplays, &AppSettings::setCaptureAllDisplays, &AppSettings::captureAllDisplaysChanged);
    toggle(capture, QStringLiteral("Show the cursor in captures"),
        QStringLiteral("Include the mouse pointer in still captures"), &AppSettings::showCursorInCaptures,
        &AppSettings::setShowCursorInCaptures, &AppSettings::showCursorInCapturesChanged);
    toggle(capture, QStringLiteral("Open the editor after capturing"),
        QStringLiteral("Turn this off to save straight to the folder without opening the editor"),
        &AppSettings::openEditorAfterCapture, &AppSettings::setOpenEditorAfterCapture,
        &AppSettings::openEditorAfterCaptureChanged);
    toggle(capture, DesktopTerms::text(u"Reveal the file in Finder after saving"), QString(),
        &AppSettings::revealAfterSave, &AppSettings::setRevealAfterSave, &AppSettings::revealAfterSaveChanged);
    page->addStretch(1);

    // The toggles are connected in toggle(); these three signals drive the file rows built above.
    for (auto changed :
        { &AppSettings::formatChanged, &AppSettings::jpegQualityChanged, &AppSettings::destinationPathChanged })
        connect(&settings, changed, this, &GeneralSettingsTab::refresh);
    // The desktop may switch the autostart entry off while we run; coming back to the
    // program is when the user looks again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refresh();
    });
    // Fills every control before the page is first shown.
    refresh();
}

// Builds one check box row bound to a getter, a setter and a change signal of AppSettings. The
// getter is kept in m_toggles so that refresh can set the box without knowing which setting it is.
QCheckBox* GeneralSettingsTab::toggle(QFormLayout* form, const QString& text, const QString& tooltip,
    bool (AppSettings::*read)() const, void (AppSettings::*write)(bool), void (AppSettings::*changed)())
{
    auto* box = new QCheckBox(text);
    box->setAccessibleName(text);
    if (!tooltip.isEmpty())
        box->setToolTip(tooltip);
    form->addRow(box);
    // Whatever flips the box (click, key, accessible action) writes; a change made elsewhere
    // is only shown, with the box's signals held back.
    connect(box, &QCheckBox::toggled, this, [this, write](bool on) {
        (m_services.settings.*write)(on);
        // The login item may have changed state without the store seeing a new value.
        refresh();
    });
    // Changes made outside this page reach the box through refresh.
    connect(&m_services.settings, changed, this, &GeneralSettingsTab::refresh);
    m_toggles.emplace_back(box, read);
    return box;
}

void GeneralSettingsTab::showEvent(QShowEvent* event)
{
    // When the page is shown again after being hidden, it rereads values that may have changed
    // meanwhile.
    QWidget::showEvent(event);
    refresh();
}

void GeneralSettingsTab::refresh()
{
    AppSettings& settings = m_services.settings;
    // Read through the URL: a save folder deleted meanwhile is made again.
    m_path->setFullText(settings.destinationURL().toLocalFile());

    {
        const QSignalBlocker quiet(m_format);
        m_format->setCurrentIndex(m_format->findData(int(settings.format())));
    }
    const bool jpeg = settings.format() == ImageFormat::jpeg;
    // The quality row is hidden for PNG. The slider's parent is the row widget added to the form,
    // so hiding it also hides its label.
    m_fileForm->setRowVisible(m_quality->parentWidget(), jpeg);
    {
        const QSignalBlocker quiet(m_quality);
        // Blocked so that placing the slider does not write the rounded value back: a stored
        // 0.8555 would otherwise become 0.856.
        m_quality->setValue(qualitySliderPosition(settings.jpegQuality()));
    }
    // The label shows the stored value and not the slider's: a stored 0.2 shows 20% while the
    // slider rests at its minimum of 300.
    m_qualityPercent->setText(qualityPercentText(settings.jpegQuality()));

    for (const auto& [box, read] : m_toggles) {
        const QSignalBlocker quiet(box);
        box->setChecked((settings.*read)());
    }

    // Read from the desktop each time, not from the store: the store shows a switched-off
    // entry as plainly off.
    m_startupForm->setRowVisible(m_approvalNote, m_services.loginItems.status() == LoginItemStatus::requiresApproval);
}

bool GeneralSettingsTab::qualityRowShown() const
{
    // Reports the visibility that refresh last set, read back from the form.
    return m_fileForm->isRowVisible(m_quality->parentWidget());
}

bool GeneralSettingsTab::approvalNoteShown() const
{
    return m_startupForm->isRowVisible(m_approvalNote);
}

QString GeneralSettingsTab::qualityPercentText(double quality)
{
    // A stored value that is not a number, or too large for a whole number, still shows
    // something rather than stopping the program: NaN reads as 0, the rest is clamped.
    double percent = std::trunc(quality * 100.0);
    if (std::isnan(percent))
        percent = 0;
    // Clamping to the int range first keeps the conversion to qint64 defined for infinities.
    constexpr double most = double(std::numeric_limits<int>::max());
    percent = std::clamp(percent, -most, most);
    // 0.857 gives trunc(85.7) = 85, so "85%"; the percent truncates where the slider position
    // rounds.
    return QString::number(qint64(percent)) + QLatin1Char('%');
}

int GeneralSettingsTab::qualitySliderPosition(double quality)
{
    // NaN is handled first, since clamp would return it unchanged and converting NaN to int is
    // undefined.
    if (std::isnan(quality))
        return sliderMinimum;
    // Rounds to the nearest thousandth: 0.8554 gives 855, 1.2 gives 1000 and 0.1 gives 300.
    return int(std::clamp(std::round(quality * 1000.0), double(sliderMinimum), double(sliderMaximum)));
}

void GeneralSettingsTab::chooseFolder()
{
    OpenPanelRequest request;
    request.message = folderHelp;
    // Starts in the resolved folder, which reading destinationURL also creates.
    request.directory = m_services.settings.destinationURL().toLocalFile();
    request.canChooseDirectories = true;
    request.canChooseFiles = false;
    request.canCreateDirectories = true;
    const std::optional<QString> chosen = m_services.openPanel.runModal(request);
    // A cancelled panel or an empty result leaves the setting as it is; an empty stored path would
    // mean the default folder.
    if (!chosen || chosen->isEmpty())
        return;
    // Writing the path announces destinationPathChanged, which refreshes the folder shown on the
    // page.
    m_services.settings.setDestinationPath(*chosen);
}
