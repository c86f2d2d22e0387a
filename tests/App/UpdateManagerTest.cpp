/*
 * Tests UpdateFeed's version comparison and UpdateManager's check flow against signed feeds. Each
 * fixture makes a fresh key pair, writes a feed file into a temporary folder and serves it through
 * FeedFileFetcher for any address asked, recording each request. A feed is a JSON envelope holding
 * a base64 release payload and a base64 detached signature over the payload bytes, and the manager
 * gets the base64 public key through the bundle entries. checkAndWait runs one check the way the
 * menu does and waits for the alert that ends it.
 */
#include "App/UpdateManager.h"
#include "App/UpdateFeed.h"
#include "platform/BundleInfo.h"
#include "platform/DataFetcher.h"
#include "platform/fake/FakeAlertPresenter.h"
#include "platform/fake/FakeWorkspace.h"

#include "support/WaitFor.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sodium.h>

namespace {

// A key pair made for the test run, and feeds signed with it.
struct TestKeys {
    // Sized by libsodium's constants so that crypto_sign_keypair can fill both buffers in place.
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
    TestKeys()
    {
        // sodium_init returns 1 when already initialised and -1 on failure, so accepting any value
        // from 0 up lets several key pairs be made in one run.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(
            reinterpret_cast<unsigned char*>(publicKey.data()), reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    QByteArray sign(const QByteArray& message) const
    {
        // A detached signature always has crypto_sign_BYTES bytes, so the length out-parameter is
        // passed as null.
        QByteArray signature(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
            reinterpret_cast<const unsigned char*>(message.constData()), message.size(),
            reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }
};

// Builds the compact release object; notes is added only when non-empty, so default calls produce
// just a version and a download address.
QByteArray releaseJson(
    const QString& version, const QString& url = "https://example.org/brimlow/download", const QString& notes = {})
{
    QJsonObject release { { "version", version }, { "downloadURL", url } };
    if (!notes.isEmpty())
        release.insert("notes", notes);
    return QJsonDocument(release).toJson(QJsonDocument::Compact);
}

// Both fields are base64 so the signed bytes survive the JSON wrapping unchanged; the signature
// covers the raw payload, not its base64 form.
QByteArray envelope(const QByteArray& payload, const QByteArray& signature)
{
    return QJsonDocument(QJsonObject { { "payload", QString::fromLatin1(payload.toBase64()) },
                             { "signature", QString::fromLatin1(signature.toBase64()) } })
        .toJson();
}

// Serves the test's feed file for whatever https address the updater asks for.
struct FeedFileFetcher : DataFetcher {
    QString path;
    std::vector<QUrl> asked;
    // Records the requested address, then reads the local feed through the system fetcher, passing
    // maxBytes on so the size limit still applies.
    QCoro::Task<QByteArray> fetch(QUrl url, qint64 maxBytes) override
    {
        asked.push_back(url);
        co_return co_await DataFetcher::system().fetch(QUrl::fromLocalFile(path), maxBytes);
    }
};

class UpdateManagerTest : public ::testing::Test {
protected:
    // dir is declared before fetcher, so the temporary folder exists when the body sets the
    // fetcher's path.
    UpdateManagerTest() { fetcher.path = feedPath(); }
    QString feedPath() const { return dir.path() + "/feed.json"; }
    // Opening for writing truncates the file, so each call replaces the previous feed; a failed
    // open returns from this helper only.
    void writeFeed(const QByteArray& document)
    {
        QFile file(feedPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(document);
    }
    void writeSignedFeed(const QByteArray& payload) { writeFeed(envelope(payload, keys.sign(payload))); }

    BundleInfo info(const QString& feed, const QString& key) const
    {
        return BundleInfo({ { BundleInfo::displayNameKey, "BrimlowDesktop" }, { BundleInfo::shortVersionKey, "1.4.2" },
            { BundleInfo::updateFeedKey, feed }, { BundleInfo::updatePublicKeyKey, key } });
    }
    // The bundle's version 1.4.2 is the installed version that every offered release is compared
    // with.
    std::unique_ptr<UpdateManager> enabledManager(const QString& feedAddress = "https://example.org/brimlow/feed.json")
    {
        return std::make_unique<UpdateManager>(
            info(feedAddress, QString::fromLatin1(keys.publicKey.toBase64())), fetcher, alerts, workspace);
    }
    // Runs one check from the menu's side and waits until the updater can check again.
    void checkAndWait(UpdateManager& manager)
    {
        // Waits for canCheck first because it turns true only on a later turn after construction,
        // then waits for an alert and canCheck again, so a loop's next check starts from a
        // finished one.
        ASSERT_TRUE(waitFor([&] { return manager.canCheck(); }));
        manager.checkForUpdates();
        ASSERT_TRUE(waitFor([&] { return !alerts.shown.empty() && manager.canCheck(); }));
    }

    TestKeys keys;
    QTemporaryDir dir;
    FeedFileFetcher fetcher;
    FakeAlertPresenter alerts;
    FakeWorkspace workspace;
};

} // namespace

TEST(UpdateFeedTest, VersionsCompareNumericallyPartByPart)
{
    // order is -1, 0 or 1 when a is below, equal to or above b, and nullopt when either side is
    // not dot-separated numbers. "1.2.0" equals "1.2", so missing parts count as zero, and "1.10"
    // beats "1.9" because parts compare as numbers, not text.
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    } cases[] = {
        { "1.2.0", "1.2", 0 },
        { "1.10", "1.9", 1 },
        { "0.9.9", "1.0", -1 },
        { "2", "1.99.99", 1 },
        { "1.2.3", "1.2.3", 0 },
        { "1.2.a", "1.2", std::nullopt },
        { "", "1", std::nullopt },
        { "1..2", "1", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateFeed::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST_F(UpdateManagerTest, AFeedAddressWithAnEmptyKeyLeavesUpdatesOff)
{
    // Without a usable key the manager is off: canCheck stays false, and checkForUpdates shows no
    // alert but activates the workspace once.
    UpdateManager manager(info("https://example.org/feed.json", ""), DataFetcher::system(), alerts, workspace);
    EXPECT_FALSE(manager.isEnabled());
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager.canCheck());
    manager.checkForUpdates();
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(workspace.activations, 1);
    // A key without a feed address leaves updates off as well.
    EXPECT_FALSE(UpdateManager(info("", "a2V5"), DataFetcher::system(), alerts, workspace).isEnabled());
}

TEST_F(UpdateManagerTest, CanCheckArrivesOnALaterTurnAndIsFalseWhileACheckRuns)
{
    writeSignedFeed(releaseJson("1.4.2"));
    auto manager = enabledManager();
    EXPECT_TRUE(manager->isEnabled());
    EXPECT_FALSE(manager->canCheck());
    ASSERT_TRUE(waitFor([&] { return manager->canCheck(); }));

    std::vector<bool> seen;
    // Connected after canCheck is already true, so seen holds only the check's own changes: false
    // when it starts, true when it ends.
    QObject::connect(manager.get(), &UpdateManager::canCheckChanged, [&] { seen.push_back(manager->canCheck()); });
    manager->checkForUpdates();
    ASSERT_TRUE(waitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector { false, true }));
}

TEST_F(UpdateManagerTest, ANewerSignedVersionIsOfferedAndDownloadOpensItsPage)
{
    writeSignedFeed(releaseJson("1.10.0", "https://example.org/brimlow/1.10", "Faster captures."));
    auto manager = enabledManager();
    // Answer 0 picks the first button, Download, so the release page opens.
    alerts.answers = { 0 };
    checkAndWait(*manager);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "A new version of BrimlowDesktop is available");
    // The text names the new and the installed version and appends the release notes after a blank
    // line.
    EXPECT_EQ(alerts.shown[0].text,
        QString::fromUtf8("BrimlowDesktop 1.10.0 is available \u2014 you have 1.4.2. Would "
                          "you like to download it now?\n\nFaster captures."));
    EXPECT_EQ(alerts.shown[0].buttons, (QStringList { "Download", "Later" }));
    EXPECT_EQ(workspace.opened, std::vector { QUrl("https://example.org/brimlow/1.10") });
}

TEST_F(UpdateManagerTest, TheSameOrAnOlderVersionSaysUpToDate)
{
    // Equal and older releases both report up to date with the installed version; each pass builds
    // a fresh manager over the rewritten feed.
    for (const char* version : { "1.4.2", "1.4.1" }) {
        alerts.shown.clear();
        writeSignedFeed(releaseJson(version));
        auto manager = enabledManager();
        checkAndWait(*manager);
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].title, QString::fromUtf8("You\u2019re up to date"));
        EXPECT_EQ(alerts.shown[0].text, "BrimlowDesktop 1.4.2 is the newest version available.");
    }
    EXPECT_TRUE(workspace.opened.empty());
}

TEST_F(UpdateManagerTest, FeedsThatFailVerificationOrReadingAreRejectedWithTheirReason)
{
    // The first three cases fail the signature check: changed payload, another key, and a
    // signature cut to 63 of its 64 bytes. The others fail at reading, and this includes a missing
    // signature. Signed releases whose download address is a file or plain http address, or whose
    // version does not parse, are refused as unreadable too.
    const QByteArray newer = releaseJson("9.0");
    TestKeys otherKeys;
    const QString badSignature = QString::fromUtf8(
        "The update information is not signed with this application\u2019s key, so it was ignored.");
    const QString unreadable = "The update information could not be read.";
    struct Case {
        const char* name;
        QByteArray document;
        QString text;
    } cases[] = {
        { "payload changed after signing", envelope(releaseJson("9.1"), keys.sign(newer)), badSignature },
        { "signed by another key", envelope(newer, otherKeys.sign(newer)), badSignature },
        { "signature cut short", envelope(newer, keys.sign(newer).left(63)), badSignature },
        { "not JSON", "<rss/>", unreadable },
        { "signature missing", QJsonDocument(QJsonObject { { "payload", QString(newer.toBase64()) } }).toJson(),
            unreadable },
        { "signed release that is not JSON", envelope("9.0", keys.sign("9.0")), unreadable },
        { "signed release with a file address",
            envelope(releaseJson("9.0", "file:///bin/sh"), keys.sign(releaseJson("9.0", "file:///bin/sh"))),
            unreadable },
        { "signed release with an http page",
            envelope(releaseJson("9.0", "http://example.org/brimlow/9.0"),
                keys.sign(releaseJson("9.0", "http://example.org/brimlow/9.0"))),
            unreadable },
        { "signed release with a bad version", envelope(releaseJson("9.x"), keys.sign(releaseJson("9.x"))),
            unreadable },
    };
    for (const Case& c : cases) {
        alerts.shown.clear();
        writeFeed(c.document);
        auto manager = enabledManager();
        checkAndWait(*manager);
        ASSERT_EQ(alerts.shown.size(), 1u) << c.name;
        EXPECT_EQ(alerts.shown[0].title, "Update check failed") << c.name;
        EXPECT_EQ(alerts.shown[0].text, c.text) << c.name;
    }
    EXPECT_TRUE(workspace.opened.empty());
}

TEST_F(UpdateManagerTest, AFeedThatCannotBeFetchedOrIsTooLargeFails)
{
    // With no feed file the fetch fails, and the message carries the fetcher's reason in
    // parentheses.
    auto manager = enabledManager(); // no feed file yet
    checkAndWait(*manager);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(alerts.shown[0].text.startsWith("The update information could not be downloaded ("))
        << alerts.shown[0].text.toStdString();

    alerts.shown.clear();
    // A 2 MiB document is over the size the manager accepts, so the failure names that reason; the
    // same manager is reused, which shows a failed check leaves it able to check again.
    writeFeed(QByteArray(2 * 1024 * 1024, ' '));
    checkAndWait(*manager);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(
        alerts.shown[0].text, "The update information could not be downloaded (the document is larger than expected).");
}

// The feed's own address must be https as well; anything else is refused before any fetch.
TEST_F(UpdateManagerTest, AFeedAddressThatIsNotHttpsIsRefusedWithoutFetching)
{
    writeSignedFeed(releaseJson("9.0"));
    // The local file address points at a valid signed feed, so its refusal cannot come from the
    // document; asked staying empty shows no address ever reached the fetcher.
    for (const QString& address : QStringList { "http://example.org/brimlow/feed.json",
             QUrl::fromLocalFile(feedPath()).toString(), QString("ftp://example.org/feed.json") }) {
        alerts.shown.clear();
        auto manager = enabledManager(address);
        checkAndWait(*manager);
        ASSERT_EQ(alerts.shown.size(), 1u) << address.toStdString();
        EXPECT_EQ(alerts.shown[0].title, "Update check failed");
        EXPECT_EQ(alerts.shown[0].text, "The update information could not be read.");
    }
    EXPECT_TRUE(fetcher.asked.empty());
    EXPECT_TRUE(workspace.opened.empty());
}
