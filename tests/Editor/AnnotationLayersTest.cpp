#include "Editor/AnnotationLayers.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// One unit one image pixel, y up, in a picture 400 points high.
void setUp(QPainter& painter)
{
    painter.setTransform(QTransform(1, 0, 0, -1, 0, 400));
}

QList<Annotation> rectangles()
{
    QList<Annotation> list;
    for (int i = 0; i < 12; ++i) {
        Annotation a(AnnotationKind::rectangle);
        a.rect = QRectF(20 + 25 * i, 15 + 30 * i, 60, 40);
        a.color = Qt::red;
        list.append(a);
    }
    return list;
}

} // namespace

TEST(AnnotationLayers, WhatRunsMeanwhileRunsOnceWhicheverWayThePicturesAreMadeToMatch)
{
    AnnotationLayers layers;
    const QList<Annotation> annotations = rectangles();
    const AnnotationLayers::Key key { 1, QSize(400, 400), 1, 1, QRectF(0, 0, 400, 400), std::nullopt };
    const QTransform toPixels = QTransform(1, 0, 0, -1, 0, 400);
    int calls = 0;
    const auto meanwhile = [&] { ++calls; };
    // Drawn afresh in bands, again unchanged, then moved by whole pixels.
    layers.update(key, toPixels, annotations, std::nullopt, setUp, nullptr, meanwhile);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(layers.matches(key, toPixels));
    const QImage fresh = layers.below().copy();
    layers.update(key, toPixels, annotations, std::nullopt, setUp, nullptr, meanwhile);
    EXPECT_EQ(calls, 2);
    layers.update(
        key, toPixels * QTransform::fromTranslate(3, 0), annotations, std::nullopt, setUp, nullptr, meanwhile);
    EXPECT_EQ(calls, 3);

    // The bands together show what one pass over the whole picture shows.
    QImage whole(400, 400, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    {
        QPainter painter(&whole);
        setUp(painter);
        for (const Annotation& a : annotations)
            AnnotationRenderer::draw(painter, a, nullptr);
    }
    EXPECT_EQ(fresh, whole);
}
