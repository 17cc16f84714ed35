// The file-database kind: initial name and display name.
#include "engine/datasets/dataset_kinds.h"

TXFFileDBDataSet::TXFFileDBDataSet() {
  SetName("FileDB");
}

std::string TXFFileDBDataSet::GetObjectName() const {
  return "FileDB DataSet";
}
