/*
 * Exercises the colour picker popover over the view model of a white 50 × 50 image: reading and
 * writing hex codes, applying a typed code, marking the swatch of the current colour, copying the
 * code with timed feedback, and the code shown when the popover opens. The fixture builds the
 * model, then a shown popover bound to that model and the fixture's clipboard. Helpers find the
 * code field by its object name, submit text to it as Enter would, and list which swatch buttons
 * are marked.
 */
#include "EditorUIFixture.h"

#include "Editor/ColorPickerPopover.h"
#include "Editor/ColorSwatch.h"
#include "Editor/SystemColor.h"

#include <QLineEdit>
#include <QToolButton>

namespace {

class ColorPickerTest : public EditorFixture {
protected:
    ColorPickerTest()
    {
        image.fill(Qt::white);
        model = makeModel(image);
        popover = new ColorPickerPopover(*model, clipboard);
        popover->show();
    }
    // The destructor body runs before members are destroyed, so the popover, which was given
    // *model, goes before the model. QPointer reads null once its object is gone, and deleting
    // null does nothing.
    ~ColorPickerTest() override { delete popover.data(); }

    QLineEdit* field() const { return popover->findChild<QLineEdit*>(QStringLiteral("hexField")); }
    void type(const QString& text)
    {
        field()->setText(text);
        // Emitting returnPressed runs the field's submit path without sending any key events.
        Q_EMIT field()->returnPressed();
    }
    QList<int> marked() const
    {
        QList<int> indexes;
        for (int i = 0; i < popover->swatchButtons().size(); ++i) {
            if (popover->swatchButtons().at(i)->isMarked())
                indexes << i;
        }
        return indexes;
    }

    QImage image { 50, 50, QImage::Format_RGB32 };
    std::unique_ptr<EditorViewModel> model;
    QPointer<ColorPickerPopover> popover;
};

} // namespace

TEST_F(ColorPickerTest, ReadsHexCodesByTheNumberParsingRules)
{
    struct Case {
        const char* text;
        std::optional<QRgb> color;
    };
    // Codes are trimmed of surrounding whitespace and may start with one #. The six characters
    // after it are read as an unsigned hex number, and a sign counts as one of the six. So
    // "+FFFFF" reads 0x0FFFFF, bytes 0F FF FF, and "#-00000" reads zero, while "-00001" is
    // negative and refused.
    const Case cases[] = {
        { "ff8800", qRgb(0xFF, 0x88, 0x00) },
        { "#ff8800", qRgb(0xFF, 0x88, 0x00) },
        { "  #FF8800 \n", qRgb(0xFF, 0x88, 0x00) },
        { "#FF880", std::nullopt }, // five digits
        { "FF88001", std::nullopt }, // seven
        { "##FF8800", std::nullopt }, // a second number sign stays
        { "#GG8800", std::nullopt },
        { "+FFFFF", qRgb(0x0F, 0xFF, 0xFF) }, // a sign and five digits: a leading zero digit
        { "#-00000", qRgb(0, 0, 0) },
        { "-00001", std::nullopt }, // negative numbers are not unsigned
        { "+-1234", std::nullopt },
        { "+", std::nullopt },
        { "", std::nullopt },
        { "#12 456", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QColor> color = ColorPickerPopover::colorFromHex(QString::fromLatin1(c.text));
        // ASSERT stops the case before dereferencing a result that should not exist.
        ASSERT_EQ(color.has_value(), c.color.has_value());
        if (c.color) {
            EXPECT_EQ(color->rgb(), *c.color);
            EXPECT_EQ(color->alpha(), 255);
        }
    }
}

TEST_F(ColorPickerTest, WritesCodesInUpperCaseWithRoundedComponents)
{
    // Float components are scaled to 0–255 and rounded: 0.231 × 255 = 58.905 gives 0x3B, and 0.188
    // × 255 = 47.94 gives 0x30.
    EXPECT_EQ(ColorPickerPopover::hexString(QColor::fromRgbF(1.0f, 0.231f, 0.188f)), QStringLiteral("#FF3B30"));
    EXPECT_EQ(ColorPickerPopover::hexString(SystemColor::red()), QStringLiteral("#FF3B30"));
    EXPECT_EQ(ColorPickerPopover::hexString(QColor(10, 171, 0)), QStringLiteral("#0AAB00"));
    // An invalid, default-constructed QColor is written as black.
    EXPECT_EQ(ColorPickerPopover::hexString(QColor()), QStringLiteral("#000000"));
    // Half a step rounds away from zero: 0.5 / 255 above 0x7F is 0x80.
    EXPECT_EQ(ColorPickerPopover::hexString(QColor::fromRgbF(127.5 / 255, 0, 0)), QStringLiteral("#800000"));
}

TEST_F(ColorPickerTest, AppliesATypedCodeOrPutsTheCurrentOneBack)
{
    // The field opens with the current drawing colour's code, here the default named red, #FF3B30.
    EXPECT_EQ(field()->text(), QStringLiteral("#FF3B30"));
    type(QStringLiteral(" ff8800 "));
    EXPECT_EQ(model->drawingColor().rgb(), qRgb(0xFF, 0x88, 0x00));
    EXPECT_EQ(field()->text(), QStringLiteral("#FF8800"));
    // Each invalid code leaves the drawing colour alone and puts the field back to the current
    // code, dropping the typed text.
    for (const char* invalid : { "#FF880", "FF88001", "##FF8800", "#GG8800" }) {
        type(QString::fromLatin1(invalid));
        EXPECT_EQ(field()->text(), QStringLiteral("#FF8800")) << invalid;
        EXPECT_EQ(model->drawingColor().rgb(), qRgb(0xFF, 0x88, 0x00));
    }
    field()->setText(QStringLiteral("#00ff00"));
    // The apply button submits the field's text the same way Enter does.
    popover->findChild<QToolButton*>(QStringLiteral("applyHexButton"))->click();
    EXPECT_EQ(model->drawingColor().rgb(), qRgb(0, 0xFF, 0));
}

TEST_F(ColorPickerTest, MarksASwatchOnlyForThatVeryColour)
{
    ASSERT_EQ(ColorPickerPopover::swatches().size(), 12);
    EXPECT_EQ(marked(), QList<int>({ 0 })); // the default drawing colour is the named red
    popover->swatchButtons().at(11)->click(); // white
    EXPECT_EQ(model->drawingColor(), SystemColor::white());
    EXPECT_EQ(field()->text(), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(marked(), QList<int>({ 11 }));
    // Typing the white swatch's own code gives the same rgb() value yet clears the mark. A swatch
    // is therefore marked only when the drawing colour is exactly its colour, not merely one with
    // the same 8-bit code.
    type(QStringLiteral("#FFFFFF"));
    EXPECT_EQ(model->drawingColor().rgb(), qRgb(255, 255, 255));
    EXPECT_TRUE(marked().isEmpty());
    EXPECT_EQ(popover->swatchButtons().at(3)->toolTip(), QStringLiteral("Pick color #34C759"));
    // Seven swatches in the first row, five in the second.
    const auto& swatches = popover->swatchButtons();
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(swatches.at(i)->y(), swatches.at(0)->y());
    EXPECT_GT(swatches.at(7)->y(), swatches.at(0)->y());
    // The second row starts under the first column.
    EXPECT_EQ(swatches.at(7)->x(), swatches.at(0)->x());
    EXPECT_EQ(popover->width(), 300);
}

TEST_F(ColorPickerTest, CopiesTheCurrentColourAndSaysSoForAWhile)
{
    model->setDrawingColor(SystemColor::black());
    field()->setText(QStringLiteral("#123456")); // typed but not applied: not what is copied
    auto* copy = popover->findChild<QToolButton*>(QStringLiteral("copyHexButton"));
    EXPECT_EQ(copy->text(), QStringLiteral("Copy HEX"));
    copy->click();
    EXPECT_EQ(clipboard.text(), QStringLiteral("#000000"));
    EXPECT_TRUE(popover->copiedFeedback());
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    // The feedback turns itself off; waitFor is given a limit of 3000 for it.
    ASSERT_TRUE(waitFor([&] { return !popover->copiedFeedback(); }, 3000));
    EXPECT_EQ(copy->text(), QStringLiteral("Copy HEX"));
}

TEST_F(ColorPickerTest, OpensFreshWithTheCurrentCode)
{
    // Deleting through data() leaves the QPointer null, so the fixture's destructor later deletes
    // only the new popover. The drawing colour is changed while no popover exists.
    delete popover.data();
    model->setDrawingColor(QColor(1, 2, 3));
    popover = new ColorPickerPopover(*model, clipboard);
    popover->show();
    EXPECT_EQ(popover->hexText(), QStringLiteral("#010203"));
    EXPECT_FALSE(popover->copiedFeedback());
}
