/*
 * Checks SymbolIconSet against a temporary folder of three identical square drawings and a two-row
 * symbol table. It covers which names the set knows and their theme names, how often it calls its
 * registration callback, and how icons are painted. Each test builds its own set from the folder,
 * the table and countRegistration. The drawing paints currentColor, so the centre pixel of a 16×16
 * pixmap shows the tint that was applied. Only 'square' and 'status' are in the table, while
 * 'unlisted' exists on disk alone, which separates table lookups from folder lookups.
 */
#include "UI/SymbolIconSet.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Counts calls to the registration callback across the whole test binary; tests compare against a
// snapshot, never against zero, because earlier tests also build sets.
int registrations = 0;

void countRegistration()
{
    ++registrations;
}

// 'square' maps to a theme name and 'status' has an empty one, so tests can tell a themed symbol
// from one without a theme name.
constexpr SymbolIconSet::Symbol symbols[] = {
    { "square", "media-record" },
    { "status", "" },
};

// A drawing that fills its whole box in the colour it is asked for.
const QByteArray squareDrawing = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                                 R"(<rect width="16" height="16" fill="currentColor"/></svg>)";

class SymbolIconSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // 'unlisted' is written to the folder but left out of the table, so a lookup that succeeds
        // for it shows that the folder was used, not the table.
        for (const char* name : { "square", "status", "unlisted" }) {
            QFile file(QDir(m_folder.path()).filePath(QStringLiteral("%1.svg").arg(QLatin1String(name))));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(squareDrawing);
        }
    }

    // The drawing fills its whole box, so the pixel at (8, 8) is the tint alone, away from any
    // edge blending.
    static QRgb centre(const QIcon& icon) { return icon.pixmap(16, 16).toImage().pixel(8, 8); }

    QTemporaryDir m_folder;
};

} // namespace

TEST_F(SymbolIconSetTest, RegistersItsResourcesOnceWhenMade)
{
    // Taken as a snapshot rather than reset, so the check holds whatever sets other tests made
    // before.
    const int before = registrations;
    const SymbolIconSet set(m_folder.path(), symbols, &countRegistration);
    set.icon(QStringLiteral("square"));
    set.bundledIcon(QStringLiteral("status"), QColor(Qt::red));
    // Making the set and then asking for a plain and a tinted icon adds exactly one registration,
    // so icon lookups do not register again.
    EXPECT_EQ(registrations, before + 1);
}

TEST_F(SymbolIconSetTest, KnowsItsSymbolsAndTheirThemeNames)
{
    const SymbolIconSet set(m_folder.path(), symbols, &countRegistration);
    struct Case {
        const char* symbol;
        bool known;
        const char* themeName;
    };
    // 'squar' is a prefix of a known symbol, so it shows that matching is by whole name; unknown
    // names give an empty theme name.
    for (const Case& c : { Case { "square", true, "media-record" }, Case { "status", true, "" },
             Case { "unlisted", false, "" }, Case { "squar", false, "" } }) {
        EXPECT_EQ(set.isKnown(QLatin1String(c.symbol)), c.known) << c.symbol;
        EXPECT_EQ(set.themeName(QLatin1String(c.symbol)), QLatin1String(c.themeName)) << c.symbol;
    }
}

TEST_F(SymbolIconSetTest, TintedDrawingsArePaintedInTheGivenColourAndOnlyForKnownSymbols)
{
    const SymbolIconSet set(m_folder.path(), symbols, &countRegistration);
    EXPECT_EQ(centre(set.bundledIcon(QStringLiteral("status"), QColor(Qt::red))), qRgb(255, 0, 0));
    EXPECT_EQ(centre(set.bundledIcon(QStringLiteral("status"), QColor(Qt::blue))), qRgb(0, 0, 255));
    // Tinting is refused outside the table even though unlisted.svg exists on disk, so the result
    // is a null icon.
    EXPECT_TRUE(set.bundledIcon(QStringLiteral("unlisted"), QColor(Qt::red)).isNull());
    // A symbol without a theme name is always our drawing, tinted too.
    EXPECT_EQ(centre(set.icon(QStringLiteral("status"), QColor(Qt::green))), qRgb(0, 255, 0));
}

TEST_F(SymbolIconSetTest, UntintedDrawingsComeFromTheFolderForAnySymbol)
{
    const SymbolIconSet set(m_folder.path(), symbols, &countRegistration);
    // Untinted, a drawing is found by its name alone, with or without a table row.
    for (const char* symbol : { "status", "unlisted" })
        EXPECT_FALSE(set.icon(QLatin1String(symbol)).pixmap(16, 16).isNull()) << symbol;
    // No missing.svg was written to the folder, so the pixmap comes back null.
    EXPECT_TRUE(set.icon(QStringLiteral("missing")).pixmap(16, 16).isNull());
}
