#pragma once
// What the tests of the assistant's pages share: typing any text into a
// widget as key presses (QTest's key clicks take Latin-1 only).
#include <QString>
#include <QTest>
#include <QWidget>

// One key press and release per code point, each carrying its text.
inline void TypeText(QWidget* widget, const QString& text) {
  for (uint codePoint : text.toUcs4()) {
    const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoint), 1);
    QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, one, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, one, Qt::NoModifier);
  }
}
