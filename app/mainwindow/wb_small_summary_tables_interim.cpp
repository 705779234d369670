#include "app/mainwindow/wb_small_summary_tables_interim.h"

namespace {
constexpr int kRowHeight = 14;
}

WBSummaryListTable_interim::WBSummaryListTable_interim(QWidget* parent) : QWidget(parent) {}

void WBSummaryListTable_interim::setRows(const std::vector<QWidget*>& rows) {
  for (QWidget* row : m_rows) delete row;
  m_rows = rows;
  for (QWidget* row : m_rows) {
    row->setParent(this);
    row->show();
  }
  placeRows();
}

QWidget* WBSummaryListTable_interim::rowView(int row) const {
  return row >= 0 && row < numberOfRows() ? m_rows[static_cast<size_t>(row)] : nullptr;
}

void WBSummaryListTable_interim::setColumnWidth(int width) {
  m_columnWidth = width;
  placeRows();
}

void WBSummaryListTable_interim::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeRows();
}

void WBSummaryListTable_interim::placeRows() {
  const int width = m_columnWidth < 0 ? this->width() : m_columnWidth;
  for (size_t row = 0; row < m_rows.size(); ++row) {
    m_rows[row]->setGeometry(0, static_cast<int>(row) * kRowHeight, width, kRowHeight);
  }
}
