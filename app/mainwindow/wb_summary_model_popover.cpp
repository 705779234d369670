/*
 * Holds the model a popover shows: empty from construction, and destroyed when setDataModel
 * replaces it, which leaves earlier dataModel() pointers dangling.
 */
#include "app/mainwindow/wb_summary_model_popover.h"

#include "document/models/wb_small_summary_model.h"

WBSummaryModelPopover::WBSummaryModelPopover(QWidget* parent)
    : QWidget(parent), m_dataModel(std::make_unique<WBSmallSummaryModel>()) {}

WBSummaryModelPopover::~WBSummaryModelPopover() = default;

void WBSummaryModelPopover::setDataModel(std::unique_ptr<WBSmallSummaryModel> model) {
  m_dataModel = std::move(model);
}
