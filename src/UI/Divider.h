#pragma once

#include <QFrame>

// The thin horizontal line that separates the sections of our small windows.
QFrame* divider(QWidget* parent);
