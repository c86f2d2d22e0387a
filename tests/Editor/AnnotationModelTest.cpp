#include "Editor/Annotation.h"
#include "Editor/AnnotationTool.h"

#include <gtest/gtest.h>

TEST(AnnotationModel, Placeholder)
{
    EXPECT_EQ(AnnotationTools::rawValue(AnnotationTool::pen), "pen");
}
