#pragma once
// The "Audit Trail" window: every entry of the store, newest first, a text
// filter over all columns, the chain's check and printing.

#include "access/AuditChain.h"
#include "store/AuditEntry.h"

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qvt {

class AuditTrailWindow final : public QDialog {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("Audit Trail");

  // `entries` as the store gives them (by station, then place).
  explicit AuditTrailWindow(std::vector<AuditEntry> entries, QWidget* parent = nullptr);

  void ApplyFilter(const QString& text);
  // The visible rows as one HTML table, for printing.
  QString PrintableHtml() const;
  void Print();

  QTableWidget* table = nullptr;
  QLineEdit* filterEdit = nullptr;
  QLabel* chainLabel = nullptr;
  QPushButton* printButton = nullptr;

 private:
  std::vector<AuditEntry> entries_;
};

}  // namespace qvt
