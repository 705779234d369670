#pragma once
// Interim until the hover-info tables land with the hover tables work
// (WBProblemTableView and WBConnectedClientsTableView, whose rows open
// hover windows): the summary popover's two lists as a plain column of
// rows, each 14 points tall and as wide as the table's one column.
// Main thread only.
#include <QWidget>

#include <vector>

class WBSummaryListTable_interim : public QWidget {
  Q_OBJECT
 public:
  explicit WBSummaryListTable_interim(QWidget* parent = nullptr);
  // The table takes the rows (replacing the previous ones).
  void setRows(const std::vector<QWidget*>& rows);
  int numberOfRows() const { return static_cast<int>(m_rows.size()); }
  QWidget* rowView(int row) const;
  int columnWidth() const { return m_columnWidth; }
  void setColumnWidth(int width);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeRows();

  std::vector<QWidget*> m_rows;  // children
  int m_columnWidth = -1;        // -1: the table's width
};
