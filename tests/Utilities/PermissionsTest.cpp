/*
 * Checks Permissions::relaunchCommand, first by its exact form and then by running it with a path
 * full of shell-special characters. The command hands the path to sh as $0 instead of pasting it
 * into the script text, so the shell never parses it.
 */
#include "Utilities/Permissions.h"

#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PermissionsTest, TheRelaunchCommandPassesThePathAsTheShellsZerothArgument)
{
    const Permissions::Command command = Permissions::relaunchCommand("/opt/My App/brimlow");
    EXPECT_EQ(command.program, "/bin/sh");
    // The path is a separate argument after the script, so sh binds it to $0 and the script execs
    // it as one word, spaces included, after a one-second sleep.
    EXPECT_EQ(command.arguments, (QStringList { "-c", "sleep 1; exec \"$0\"", "/opt/My App/brimlow" }));
}

TEST(PermissionsTest, TheRelaunchScriptStartsAnExecutableWhosePathHasSpacesQuotesAndDollars)
{
    QTemporaryDir dir;
    // The quote, the double quotes, $HOME and the backticks would each break quoting or be
    // expanded if the path were part of the script text.
    const QString folder = dir.path() + "/it's a \"folder\" $HOME `x`";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString marker = dir.path() + "/started";
    const QString program = folder + "/app";
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The started program only touches the file named by MARKER, so the marker's presence proves
    // it ran.
    script.write("#!/bin/sh\ntouch \"$MARKER\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const Permissions::Command command = Permissions::relaunchCommand(program);
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MARKER", marker);
    shell.setProcessEnvironment(environment);
    shell.start(command.program, command.arguments);
    // The ten-second limit leaves room for the one-second sleep in the script.
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(marker));
}
