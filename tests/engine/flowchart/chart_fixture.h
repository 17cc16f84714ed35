// What the flow-chart tests share: a chart with boxes over datasets of chosen kinds.
#pragma once

#include <memory>
#include <string>

#include "engine/datasets/custom_dataset.h"
#include "engine/flowchart/flow_chart.h"

// A source dataset (TXFCustomDataSet) or a target-only one (TXFBaseDataSet), named.
inline std::shared_ptr<TXFCustomDataSet> SourceDataSet(const std::string& Name) {
  auto DataSet = std::make_shared<TXFCustomDataSet>();
  DataSet->SetName(Name);
  return DataSet;
}

inline std::shared_ptr<TXFBaseDataSet> TargetDataSet(const std::string& Name) {
  auto DataSet = std::make_shared<TXFBaseDataSet>();
  DataSet->SetName(Name);
  return DataSet;
}

inline TXFFcObject& AddBox(TXFCustomFlowChart& Chart, int32_t Left, int32_t Top,
                           const std::string& Name) {
  return Chart.CreateObject(Left, Top, 100, 60, fcsRectangle, SourceDataSet(Name));
}
