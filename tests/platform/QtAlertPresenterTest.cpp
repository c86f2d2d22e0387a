/*
 * Drives QtAlertPresenter::runModal against a real QMessageBox. runAnswering arms a timer that
 * finds the box once it is the active modal widget and hands it to a callback, which reads its
 * texts or sends it a key. runModal's return value is the index of the button chosen.
 */
#include "platform/linux/QtAlertPresenter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs an alert and, once its box is up, hands the box to `answer`.
int runAnswering(const AlertRequest& request, const std::function<void(QMessageBox&)>& answer)
{
    // Armed before runModal, since that call returns only once the box is answered; polling every
    // 5 ms finds the box soon after it shows.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Stopped first, so the answer runs only once, even if it leaves the box open.
            poll.stop();
            answer(*box);
            // A box the answer left open gives the default button's answer, so the test ends.
            QTimer::singleShot(3000, box, [box] { box->defaultButton()->click(); });
        }
    });
    poll.start();
    QtAlertPresenter presenter;
    return presenter.runModal(request);
}

void pressEscape(QMessageBox& box)
{
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&box, &escape);
}

} // namespace

TEST(QtAlertPresenterTest, MessageIsTheMainTextUnderTheApplicationsNameAndEscapeAnswersCancel)
{
    // Buttons keep the request's order, so Cancel, the third, comes back as 2.
    const AlertRequest request { QStringLiteral("This capture is already saved"),
        QStringLiteral("It was saved automatically as Screenshot.png. Overwrite that file with your edits, or keep it "
                       "and save the edits as a new file?"),
        { QStringLiteral("Overwrite"), QStringLiteral("Save as New File\u2026"), QStringLiteral("Cancel") } };
    QString title, text, informative;
    const int answer = runAnswering(request, [&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        informative = box.informativeText();
        pressEscape(box);
    });
    // The box's title is the application name; the request's title becomes the main text and its
    // text the informative text.
    EXPECT_EQ(title, QStringLiteral("BrimlowDesktop"));
    EXPECT_EQ(text, request.title);
    EXPECT_EQ(informative, request.text);
    EXPECT_EQ(answer, 2) << "Escape is Cancel";
}

TEST(QtAlertPresenterTest, EscapeAnswersTheOnlyButtonAndReturnTheFirst)
{
    // With no buttons given the box still offers one, and Escape answers it as index 0.
    EXPECT_EQ(runAnswering({ QStringLiteral("Capture failed"), QStringLiteral("No display"), {} }, pressEscape), 0);
    const int answer
        = runAnswering({ QStringLiteral("This image has not been saved"), QString(),
                           { QStringLiteral("Save"), QStringLiteral("Don\u2019t Save"), QStringLiteral("Cancel") } },
            [](QMessageBox& box) {
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(&box, &enter);
            });
    EXPECT_EQ(answer, 0) << "Return answers the default, first button";
}
