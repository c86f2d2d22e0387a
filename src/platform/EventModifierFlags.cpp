/*
 * Maps Qt modifiers to the stored-shortcut bit flags, with Qt's Control becoming command and Meta
 * becoming control.
 */
#include "platform/EventModifierFlags.h"

quint64 EventModifierFlags::fromQt(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ControlModifier)
        flags |= command;
    if (modifiers & Qt::AltModifier)
        flags |= option;
    if (modifiers & Qt::ShiftModifier)
        flags |= shift;
    if (modifiers & Qt::MetaModifier)
        flags |= control;
    // The caps lock, help and function bits are never set here.
    if (modifiers & Qt::KeypadModifier)
        flags |= numericPad;
    return flags;
}
