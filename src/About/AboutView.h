#pragma once

#include <QIcon>
#include <QString>
#include <QUrl>
#include <QWidget>

class BundleInfo;
class QLabel;
class Workspace;

// The about window's content: the application's icon, name, version and build, a one-line
// description, the developer credit with a mail link to the support address, and a line with
// the year. Name, version and build are read from the bundle information once, when the view is
// made. Every text can be selected and copied.
class AboutView : public QWidget {
    Q_OBJECT
public:
    struct Credit {
        QString developerName;
        QString developerRole;
        QString supportAddress;
    };

    static constexpr int contentWidth = 380;
    static constexpr int iconSize = 96;

    // A null `icon` leaves the image out.
    AboutView(
        const BundleInfo& bundle, Credit credit, const QIcon& icon, Workspace& workspace, QWidget* parent = nullptr);

    QString appName() const { return m_appName; }
    QString version() const { return m_version; }
    QString build() const { return m_build; }
    const Credit& credit() const { return m_credit; }

    // "mailto:" + the address + "?subject=BrimlowDesktop".
    static QUrl mailURL(const QString& supportAddress);
    // The year of the first display in this process; it does not change afterwards.
    static QString currentYear();

    // The height the content needs at contentWidth.
    int fittingHeight() const;

    QLabel* iconLabel() const { return m_icon; }
    QLabel* linkLabel() const { return m_link; }

private:
    QString m_appName;
    QString m_version;
    QString m_build;
    Credit m_credit;
    Workspace& m_workspace;
    QLabel* m_icon = nullptr;
    QLabel* m_link = nullptr;
};
