#pragma once
// Station Settings -> "Products...": the product table of the station
// policy. Where the program may write the policy it is changed here (the
// first matching pattern, in the table's order, wins); otherwise it is
// shown with the command that changes it.

#include "access/ProductTable.h"
#include "common/Dialogs.h"

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qvt {

class ProductsDialog final : public QDialog {
  Q_OBJECT
 public:
  ProductsDialog(const std::vector<ProductEntry>& products, bool writable, Dialogs& dialogs, QString procedureFolder,
                 QWidget* parent = nullptr);

  std::vector<ProductEntry> Products() const;

  QTableWidget* Table = nullptr;
  QLineEdit* PatternEdit = nullptr;
  QPushButton* AddBtn = nullptr;
  QPushButton* RemoveBtn = nullptr;
  QPushButton* UpBtn = nullptr;
  QPushButton* DownBtn = nullptr;
  QLabel* RightsText = nullptr;

 private:
  void AddProduct();
  void MoveCurrent(int by);
  void AppendRow(const ProductEntry& entry);

  Dialogs& dialogs_;
  QString procedureFolder_;
};

}  // namespace qvt
