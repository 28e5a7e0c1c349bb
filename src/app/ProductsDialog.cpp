/*
 * Edits an ordered list of pattern and procedure file pairs. The table widget is the only store:
 * the constructor fills it, adding, removing and moving act on its rows, and Products() reads them
 * back from top to bottom, so the order on screen is the order returned. Nothing is written to the
 * policy here. Without write rights the same window only shows the list.
 */
#include "app/ProductsDialog.h"
#include "designer/ProcedureFileName.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qvt {

namespace {
const QString kCaption = QStringLiteral("Products");
}

// Keeps a reference to dialogs, which must outlive this window.
ProductsDialog::ProductsDialog(const std::vector<ProductEntry>& products, bool writable, Dialogs& dialogs,
                               QString procedureFolder, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), procedureFolder_(std::move(procedureFolder)) {
  setWindowTitle(kCaption);
  setObjectName(QStringLiteral("ProductsDialog"));
  auto* layout = new QVBoxLayout(this);
  auto* explain = new QLabel(QStringLiteral("A part number scanned into the DUT entry selects the procedure of the "
                                            "first product it matches, from the top. In a pattern * stands for any "
                                            "characters and ? for one."),
                             this);
  explain->setWordWrap(true);
  layout->addWidget(explain);
  Table = new QTableWidget(0, 2, this);
  Table->setObjectName(QStringLiteral("ProductTable"));
  Table->setHorizontalHeaderLabels({QStringLiteral("Part number"), QStringLiteral("Procedure file")});
  Table->horizontalHeader()->setStretchLastSection(true);
  Table->setColumnWidth(0, 160);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells can't be typed into, so a new pattern has to pass the checks in AddProduct, and the
  // shown path can't drift from the one stored behind it.
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (const ProductEntry& entry : products) AppendRow(entry);
  layout->addWidget(Table, 1);

  auto* edit = new QHBoxLayout;
  PatternEdit = new QLineEdit(this);
  PatternEdit->setObjectName(QStringLiteral("ProductPatternEdit"));
  PatternEdit->setPlaceholderText(QStringLiteral("part number or pattern, such as QVT-100-*"));
  // Each call also appends its button to the row, so the order of the calls is the order from left
  // to right.
  auto button = [this, edit](const QString& text, const char* name) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default otherwise, which makes them candidates for the
    // Enter key.
    b->setAutoDefault(false);
    edit->addWidget(b);
    return b;
  };
  edit->addWidget(PatternEdit, 1);
  AddBtn = button(QStringLiteral("&Add..."), "ProductAddBtn");
  RemoveBtn = button(QStringLiteral("&Remove"), "ProductRemoveBtn");
  UpBtn = button(QStringLiteral("&Up"), "ProductUpBtn");
  DownBtn = button(QStringLiteral("&Down"), "ProductDownBtn");
  layout->addLayout(edit);

  RightsText = new QLabel(this);
  RightsText->setObjectName(QStringLiteral("ProductRightsText"));
  RightsText->setWordWrap(true);
  // Lets the commands in the read-only text be copied.
  RightsText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(RightsText);
  if (writable) {
    RightsText->setText(QStringLiteral("The table is written to the station policy with OK, and used from the next "
                                       "start of the program."));
  } else {
    RightsText->setText(QStringLiteral(
        "This account cannot change the station policy. An administrator changes the table with\n"
        "  qvt-run station product add PATTERN FILE\n  qvt-run station product remove PATTERN\n"
        "(Linux: with sudo; Windows: from an administrator's prompt)."));
    // The table itself stays enabled so that it can still be scrolled and read.
    for (QWidget* w : std::initializer_list<QWidget*>{PatternEdit, AddBtn, RemoveBtn, UpBtn, DownBtn})
      w->setEnabled(false);
  }

  // Close has the reject role, so the read-only window ends as rejected.
  auto* buttons = new QDialogButtonBox(writable ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                                                : QDialogButtonBox::Close,
                                       this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(AddBtn, &QPushButton::clicked, this, &ProductsDialog::AddProduct);
  connect(PatternEdit, &QLineEdit::returnPressed, this, &ProductsDialog::AddProduct);
  connect(RemoveBtn, &QPushButton::clicked, this, [this] {
    // currentRow() is -1 when no row is current.
    if (Table->currentRow() >= 0) Table->removeRow(Table->currentRow());
  });
  connect(UpBtn, &QPushButton::clicked, this, [this] { MoveCurrent(-1); });
  connect(DownBtn, &QPushButton::clicked, this, [this] { MoveCurrent(1); });
  resize(720, 360);
}

// Adds the row at the bottom, the last place in matching order. The cell shows native separators,
// while Qt::UserRole keeps the path as given; Products() returns the latter.
void ProductsDialog::AppendRow(const ProductEntry& entry) {
  const int row = Table->rowCount();
  Table->insertRow(row);
  Table->setItem(row, 0, new QTableWidgetItem(entry.pattern));
  auto* file = new QTableWidgetItem(QDir::toNativeSeparators(entry.procedureFile));
  file->setData(Qt::UserRole, entry.procedureFile);
  Table->setItem(row, 1, file);
}

// Checks the pattern before asking for a file. Every early return leaves the typed pattern in the
// field for correction; only a successful add clears it. The new row goes last, so QVT-100 added
// below QVT-* matches nothing until it is moved up.
void ProductsDialog::AddProduct() {
  const QString pattern = PatternEdit->text().trimmed();
  if (const QString fault = ProductPatternFault(pattern); !fault.isEmpty()) {
    dialogs_.ShowWarning(fault + u'.', kCaption);
    return;
  }
  // Only identical text counts as a duplicate, case included; overlapping patterns are allowed
  // because the order settles them.
  for (const ProductEntry& entry : Products())
    if (entry.pattern == pattern) {
      dialogs_.ShowWarning(QStringLiteral("Product %1 is in the table already.").arg(pattern), kCaption);
      return;
    }
  const QString file = dialogs_.AskOpenFileName(QStringLiteral("Procedure of %1").arg(pattern), procedureFolder_,
                                                QStringLiteral("Procedure files (*_ProDes.txt)"),
                                                QStringLiteral("txt"));
  if (file.isEmpty()) return;
  // The filter given to the file dialog is no guarantee of the name, so it is checked here.
  if (!HasProcedureFileName(file)) {
    dialogs_.ShowWarning(QStringLiteral("The procedure of a product is a saved procedure (NAME_ProDes.txt)."), kCaption);
    return;
  }
  // Stores an absolute path without dot segments: /a/x/../b_ProDes.txt becomes /a/b_ProDes.txt.
  AppendRow({pattern, QDir::cleanPath(QDir(file).absolutePath())});
  PatternEdit->clear();
}

// Swaps the current row with its neighbour, -1 for up and 1 for down. With three rows, moving row
// 0 up gives -1 and moving row 2 down gives 3; both return without a change.
void ProductsDialog::MoveCurrent(int by) {
  const int row = Table->currentRow();
  const int to = row + by;
  if (row < 0 || to < 0 || to >= Table->rowCount()) return;
  for (int column = 0; column < 2; ++column) {
    // takeItem hands ownership over and empties the cell. Both items are taken out before either
    // is put back, since setItem deletes an item it replaces. Moving whole items carries the
    // stored path along.
    QTableWidgetItem* a = Table->takeItem(row, column);
    QTableWidgetItem* b = Table->takeItem(to, column);
    Table->setItem(row, column, b);
    Table->setItem(to, column, a);
  }
  // The selection follows the moved row, so pressing the button again moves the same product
  // further.
  Table->setCurrentCell(to, 0);
}

// Relies on both cells of every row holding an item, as AppendRow and MoveCurrent leave them; a
// missing one would be a null dereference.
std::vector<ProductEntry> ProductsDialog::Products() const {
  std::vector<ProductEntry> out;
  for (int row = 0; row < Table->rowCount(); ++row)
    out.push_back({Table->item(row, 0)->text(), Table->item(row, 1)->data(Qt::UserRole).toString()});
  return out;
}

}  // namespace qvt
