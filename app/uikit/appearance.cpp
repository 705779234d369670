/*
 * Gives the whole application one dark look by installing the Fusion style and then a palette in
 * which window, button and tooltip backgrounds share a colour.
 */
#include "app/uikit/appearance.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

void UIKit_ApplyDarkAppearance(QApplication* application) {
  if (!application) return;
  // The application takes ownership of the style object, so nothing here deletes it.
  application->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette dark;
  const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230), disabled(128, 128, 128);
  dark.setColor(QPalette::Window, window);
  dark.setColor(QPalette::WindowText, text);
  dark.setColor(QPalette::Base, base);
  dark.setColor(QPalette::AlternateBase, window);
  dark.setColor(QPalette::ToolTipBase, window);
  dark.setColor(QPalette::ToolTipText, text);
  dark.setColor(QPalette::Text, text);
  dark.setColor(QPalette::Button, window);
  dark.setColor(QPalette::ButtonText, text);
  dark.setColor(QPalette::BrightText, Qt::red);
  dark.setColor(QPalette::Link, QColor(90, 160, 255));
  dark.setColor(QPalette::Highlight, QColor(40, 110, 220));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  // The calls above name no colour group and so set the disabled group as well; this loop must
  // follow them to grey the text of disabled controls.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    dark.setColor(QPalette::Disabled, role, disabled);
  }
  application->setPalette(dark);
}
