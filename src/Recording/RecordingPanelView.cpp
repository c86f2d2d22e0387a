/*
 * Builds the recording panel's widgets and keeps them in step with the model. One section
 * configures the recording and another shows it running, and only one is visible at a time, chosen
 * by the engine state. Every model change, hotkey change and resize runs refresh, which rewrites
 * all widgets from the model. User actions on widgets call the model's setters or buttons. Signal
 * blockers in refresh keep the programmatic updates from being sent back into the model.
 */
#include "Recording/RecordingPanelView.h"

#include "Recording/RecordingPanelModel.h"
#include "Settings/AppSettings.h"
#include "Settings/HotkeyAction.h"

#include "UI/Divider.h"
#include "UI/MiddleElidedLabel.h"
#include "platform/DesktopTerms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Caption sizes, as factors of the label's default point size.
constexpr double captionScale = 0.85;
constexpr double caption2Scale = 0.78;
const QColor orange(0xE6, 0x7E, 0x22);

QFont scaled(QFont font, double factor, bool semibold = false)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

// Dimmed text: the palette's placeholder colour is used as the label's text colour.
QLabel* secondaryLabel(QWidget* parent, double scale)
{
    auto* label = new QLabel(parent);
    label->setFont(scaled(label->font(), scale));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

// A wrapping line of orange text: warnings that do not stop the panel.
QLabel* warningLabel(QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, orange);
    label->setPalette(palette);
    return label;
}

// Auto-default is off, so a focused button does not take over Return. Return is routed by
// keyPressEvent, and only Start and Stop are made default buttons.
QPushButton* button(const QString& text, const QString& help, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setAccessibleName(text);
    b->setToolTip(help);
    b->setAutoDefault(false);
    return b;
}

// Shows `text` cut in the middle to the label's width; screen readers and the tooltip get all of it.
void setElided(MiddleElidedLabel* label, const QString& text)
{
    label->setFullText(text);
    label->setToolTip(text);
}

QIcon themeIcon(const char* name)
{
    return QIcon::fromTheme(QString::fromLatin1(name));
}

// A 12 × 12 transparent pixmap holding an antialiased red disc that fills it, used as the
// recording indicator.
QPixmap redDot()
{
    QPixmap dot(12, 12);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.drawEllipse(QRectF(0, 0, 12, 12));
    return dot;
}

} // namespace

// The content sits in a scroll area with horizontal scrolling off, so its width follows the panel.
// Labels with an Ignored horizontal policy shrink instead of widening the panel. The minimum size
// keeps the scroll area at 420 × 380.
RecordingPanelView::RecordingPanelView(RecordingPanelModel& model, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_settings(settings)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setMinimumSize(420, 380);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* stack = new QVBoxLayout(content);
    stack->setSpacing(14);
    stack->setContentsMargins(16, 16, 16, 16);
    m_configuration = makeConfigurationSection();
    m_recording = makeRecordingSection();
    stack->addWidget(m_configuration);
    stack->addWidget(m_recording);

    m_errorLine = warningLabel(content, QStringLiteral("errorLine"));
    stack->addWidget(m_errorLine);
    stack->addStretch(1);
    scroll->setWidget(content);

    // Hotkey changes can add or remove the conflict note, so they also trigger refresh.
    connect(&m_model, &RecordingPanelModel::changed, this, &RecordingPanelView::refresh);
    connect(&m_settings, &AppSettings::hotkeysChanged, this, &RecordingPanelView::refresh);
    // Run once here so the widgets show the model's starting state before any change arrives.
    refresh();
}

// Truncates to whole seconds, and minutes are not wrapped into hours. For example, 125.9 gives
// "02:05" and 3700 gives "61:40".
QString RecordingPanelView::timeString(double seconds)
{
    const qint64 s = qint64(seconds);
    return QString::asprintf("%02lld:%02lld", s / 60, s % 60);
}

bool RecordingPanelView::isRecording() const
{
    const RecordingState::Kind kind = m_model.engineState().kind;
    // The finishing state counts as recording, so the recording section stays up until the engine
    // reports the end.
    return kind == RecordingState::Kind::recording || kind == RecordingState::Kind::finishing;
}

QWidget* RecordingPanelView::makeConfigurationSection()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // 1: the source, as one row of exclusive segments.
    auto* sourceRow = new QWidget(section);
    auto* sourceLayout = new QHBoxLayout(sourceRow);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    sourceLayout->setSpacing(0);
    const QString sourceHelp = QStringLiteral("Record the whole screen, a single window, or an area you drag out");
    auto* sourceTitle = new QLabel(QStringLiteral("What to record"), sourceRow);
    sourceLayout->addWidget(sourceTitle);
    sourceLayout->addSpacing(8);
    // Each segment's id is the integer value of its kind. refresh finds a segment by that value,
    // and the toggle handler casts it back.
    m_sourceGroup = new QButtonGroup(section);
    m_sourceGroup->setExclusive(true);
    for (RecordingPanelModel::SourceKind kind : RecordingPanelModel::allSourceKinds) {
        auto* segment = button(RecordingPanelModel::rawValue(kind), sourceHelp, sourceRow);
        segment->setCheckable(true);
        m_sourceGroup->addButton(segment, int(kind));
        sourceLayout->addWidget(segment);
    }
    sourceLayout->addStretch(1);
    // An exclusive group reports both the segment turned off and the one turned on. Only the one
    // turned on is passed to the model.
    connect(m_sourceGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            m_model.setSource(RecordingPanelModel::SourceKind(id));
    });
    column->addWidget(sourceRow);

    // 2a: the display, only when there is a choice.
    m_displayRow = new QWidget(section);
    auto* displayLayout = new QHBoxLayout(m_displayRow);
    displayLayout->setContentsMargins(0, 0, 0, 0);
    auto* displayTitle = new QLabel(QStringLiteral("Display"), m_displayRow);
    m_displayPicker = new QComboBox(m_displayRow);
    m_displayPicker->setAccessibleName(QStringLiteral("Display"));
    m_displayPicker->setToolTip(QStringLiteral("Choose the display to record"));
    displayTitle->setBuddy(m_displayPicker);
    displayLayout->addWidget(displayTitle);
    displayLayout->addWidget(m_displayPicker, 1);
    // activated fires only on user choice, not on setCurrentIndex, so refreshScreens can set the
    // row without writing back. The item data holds the screen index.
    connect(m_displayPicker, &QComboBox::activated, this,
        [this](int row) { m_model.setSelectedScreenIndex(m_displayPicker->itemData(row).toInt()); });
    column->addWidget(m_displayRow);

    // 2b, 2c: the picks.
    const auto pickRow
        = [section](QWidget*& row, QLabel* detail, const QString& text, const QString& help, auto action) {
              row = new QWidget(section);
              auto* layout = new QHBoxLayout(row);
              layout->setContentsMargins(0, 0, 0, 0);
              QPushButton* pick = button(text, help, row);
              QObject::connect(pick, &QPushButton::clicked, row, action);
              detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
              layout->addWidget(pick);
              layout->addWidget(detail, 1);
          };
    m_windowSummary = new MiddleElidedLabel(section);
    m_areaSize = new QLabel(section);
    pickRow(m_windowRow, m_windowSummary, QStringLiteral("Choose Window…"),
        QStringLiteral("Click the window you want to record on screen"), [this] { m_model.pickWindow(); });
    pickRow(m_areaRow, m_areaSize, QStringLiteral("Choose Area…"),
        QStringLiteral("Drag out the area you want to record"), [this] { m_model.pickArea(); });
    column->addWidget(m_windowRow);
    column->addWidget(m_areaRow);

    // 3, 4.
    m_configurationSummary = secondaryLabel(section, 0.92);
    m_configurationSummary->setObjectName(QStringLiteral("targetSummary"));
    column->addWidget(m_configurationSummary);
    column->addWidget(divider(section));

    // 5, 6: the audio switches.
    const auto toggle = [section](const QString& text, const char* icon, const QString& help) {
        auto* box = new QCheckBox(text, section);
        box->setIcon(themeIcon(icon));
        box->setAccessibleName(text);
        box->setToolTip(help);
        return box;
    };
    m_micToggle = toggle(QStringLiteral("Microphone audio"), "audio-input-microphone",
        DesktopTerms::text(u"Record your voice from the microphone (grant Microphone access when asked)"));
    m_systemAudioToggle = toggle(QStringLiteral("Audio from the captured content (system audio)"), "audio-volume-high",
        DesktopTerms::text(u"Record the audio the target app or window plays (macOS 13+; some content, such as DRM "
                           u"video, stays silent)"));
    // toggled also fires on programmatic setChecked, which is why refresh blocks these boxes while
    // syncing them.
    connect(m_micToggle, &QCheckBox::toggled, this, [this](bool on) { m_model.setUseMic(on); });
    connect(m_systemAudioToggle, &QCheckBox::toggled, this, [this](bool on) { m_model.setUseSystemAudio(on); });
    column->addWidget(m_micToggle);
    column->addWidget(m_systemAudioToggle);
    column->addWidget(divider(section));

    // 8: the file.
    auto* saveBlock = new QWidget(section);
    auto* saveColumn = new QVBoxLayout(saveBlock);
    saveColumn->setContentsMargins(0, 0, 0, 0);
    saveColumn->setSpacing(6);
    QLabel* saveTitle = secondaryLabel(saveBlock, captionScale);
    saveTitle->setText(QStringLiteral("Save location"));
    saveColumn->addWidget(saveTitle);
    auto* saveRow = new QHBoxLayout;
    m_destination = new MiddleElidedLabel(saveBlock);
    m_destination->setObjectName(QStringLiteral("destination"));
    // A fixed-width font at caption size for the destination path.
    m_destination->setFont(scaled(QFontDatabase::systemFont(QFontDatabase::FixedFont), captionScale));
    m_destination->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPushButton* chooseLocation = button(QStringLiteral("Choose Location…"),
        QStringLiteral("Choose the folder and file name for the video (.mp4)"), saveBlock);
    connect(chooseLocation, &QPushButton::clicked, this, [this] { m_model.chooseDestination(); });
    saveRow->addWidget(m_destination, 1);
    saveRow->addWidget(chooseLocation);
    saveColumn->addLayout(saveRow);
    column->addWidget(saveBlock);

    // 9: start, and the shortcut's conflict.
    auto* startRow = new QHBoxLayout;
    // Made the default button of its section, and enabled or disabled by refresh from targetReady.
    m_startButton = button(QStringLiteral("Start Recording"), {}, section);
    m_startButton->setIcon(themeIcon("media-record"));
    m_startButton->setMinimumWidth(110);
    m_startButton->setDefault(true);
    connect(m_startButton, &QPushButton::clicked, this, [this] { m_model.start(); });
    // Holds the video-record shortcut's conflict text. Shown only when the settings report a
    // conflict.
    m_conflictNote = warningLabel(section, QStringLiteral("conflictNote"));
    m_conflictNote->setFont(scaled(m_conflictNote->font(), caption2Scale));
    startRow->addWidget(m_startButton);
    startRow->addStretch(1);
    startRow->addWidget(m_conflictNote);
    column->addLayout(startRow);
    return section;
}

QWidget* RecordingPanelView::makeRecordingSection()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* dot = new QLabel(section);
    dot->setPixmap(redDot());
    dot->setFixedSize(12, 12);
    auto* title = new QLabel(QStringLiteral("Recording…"), section);
    title->setFont(scaled(title->font(), 1.25, true));
    m_elapsed = new QLabel(section);
    m_elapsed->setObjectName(QStringLiteral("elapsed"));
    m_elapsed->setToolTip(QStringLiteral("Elapsed recording time"));
    // Elapsed time in a large fixed-width semibold font, so the digits do not shift as they
    // change.
    m_elapsed->setFont(scaled(QFontDatabase::systemFont(QFontDatabase::FixedFont), 1.6, true));
    header->addWidget(dot, 0, Qt::AlignVCenter);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_elapsed, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_recordingSummary = secondaryLabel(section, 0.92);
    m_frames = secondaryLabel(section, captionScale);
    m_frames->setObjectName(QStringLiteral("frames"));
    column->addWidget(m_recordingSummary);
    column->addWidget(m_frames);

    auto* buttons = new QHBoxLayout;
    m_stopButton = button(QStringLiteral("Stop and Save"), {}, section);
    m_stopButton->setIcon(themeIcon("media-playback-stop"));
    m_stopButton->setMinimumWidth(140);
    m_stopButton->setDefault(true);
    // Runs the model's cancel, which discards the recording. Stop is disabled while this is in
    // progress.
    m_cancelButton = button(QStringLiteral("Cancel (Discard)"),
        QStringLiteral("Stop recording and delete everything recorded so far"), section);
    connect(m_stopButton, &QPushButton::clicked, this, [this] { m_model.stop(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { m_model.cancel(); });
    buttons->addWidget(m_stopButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return section;
}

void RecordingPanelView::refreshScreens()
{
    // Builds the names the picker should show for the current screens.
    const QList<ScreenInfo> screens = m_model.screens();
    QStringList names;
    for (int i = 0; i < screens.size(); ++i)
        names << RecordingPanelModel::screenName(screens[i], i);
    QStringList shown;
    for (int i = 0; i < m_displayPicker->count(); ++i)
        shown << m_displayPicker->itemText(i);
    // The items are rebuilt only when the names differ. This keeps an open or selected combo from
    // being reset on each refresh.
    if (names != shown) {
        m_displayPicker->clear();
        for (int i = 0; i < names.size(); ++i)
            m_displayPicker->addItem(names[i], i);
    }
    // Selects the row whose data equals the model's index. An index with no row, for example 3
    // with two screens, gives findData -1 and shows no selection.
    m_displayPicker->setCurrentIndex(m_displayPicker->findData(m_model.selectedScreenIndex()));
}

void RecordingPanelView::refresh()
{
    using Source = RecordingPanelModel::SourceKind;
    // Both sections are updated on every call, and only their visibility depends on the engine
    // state.
    const bool recording = isRecording();
    m_configuration->setVisible(!recording);
    m_recording->setVisible(recording);

    // Configuration.
    const Source source = m_model.source();
    // The segment is checked with the group's signals blocked, so the change does not come back as
    // another setSource.
    if (QAbstractButton* segment = m_sourceGroup->button(int(source)); segment && !segment->isChecked()) {
        const QSignalBlocker quiet(m_sourceGroup);
        segment->setChecked(true);
    }
    refreshScreens();
    // With a single screen the row stays hidden and the model's index, 0 by default, is used.
    m_displayRow->setVisible(source == Source::fullScreen && m_model.screens().size() >= 2);
    m_windowRow->setVisible(source == Source::window);
    m_areaRow->setVisible(source == Source::area);
    if (m_model.pickedWindow())
        setElided(m_windowSummary, m_model.pickedWindow()->summary());
    else
        setElided(m_windowSummary, QString());
    // Uses the same truncation as the model's summary, so a 400.6-wide area shows as 400.
    m_areaSize->setText(m_model.pickedAreaRect() ? QStringLiteral("%1×%2 px")
                                                       .arg(qint64(m_model.pickedAreaRect()->width()))
                                                       .arg(qint64(m_model.pickedAreaRect()->height()))
                                                 : QString());
    // The same summary text is shown in both sections.
    const QString summary = m_model.targetSummary();
    m_configurationSummary->setText(summary);
    {
        const QSignalBlocker quietMic(m_micToggle);
        const QSignalBlocker quietSystemAudio(m_systemAudioToggle);
        m_micToggle->setChecked(m_model.useMic());
        m_systemAudioToggle->setChecked(m_model.useSystemAudio());
    }
    setElided(m_destination, m_model.destinationURL());
    m_startButton->setEnabled(m_model.targetReady());
    // Asks the settings whether the video-record shortcut clashes with another binding.
    const std::optional<QString> conflict = m_settings.hotkeyConflict(HotkeyAction::videoRecord);
    m_conflictNote->setVisible(conflict.has_value());
    m_conflictNote->setText(conflict ? DesktopTerms::text(*conflict) : QString());

    // Recording.
    m_elapsed->setText(timeString(m_model.elapsed()));
    m_elapsed->setAccessibleName(m_elapsed->text());
    m_recordingSummary->setText(summary);
    m_frames->setText(QString::number(m_model.frameCount()) + QStringLiteral(" frames captured"));
    // Stop is disabled while a cancel is discarding the recording.
    m_stopButton->setEnabled(!m_model.cancelling());

    // The error line.
    const std::optional<QString>& error = m_model.lastError();
    // The line is hidden when there is no error. The visible text gets a warning sign, while its
    // accessible name holds the bare message.
    m_errorLine->setVisible(error.has_value());
    m_errorLine->setText(error ? QStringLiteral("⚠ ") + *error : QString());
    m_errorLine->setAccessibleName(error.value_or(QString()));
}

void RecordingPanelView::keyPressEvent(QKeyEvent* event)
{
    // Return presses the section's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return acts on the visible section's default button, and only when that button is
        // visible within the view and enabled.
        QPushButton* target = isRecording() ? m_stopButton : m_startButton;
        if (target->isVisibleTo(this) && target->isEnabled())
            target->click();
        // The key is accepted even when no button was clicked, so Return never reaches the parent.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RecordingPanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Calls refresh after the base handling, so every widget is set again at the new size.
    refresh();
}
