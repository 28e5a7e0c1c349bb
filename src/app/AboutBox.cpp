/*
 * Builds a dialog of fixed size whose labels and button sit at absolute positions, without a
 * layout. The constructor makes the two picture labels empty but gives them their geometry,
 * because the show event takes the size of each picture from its label.
 */
#include "app/AboutBox.h"

#include "app/Artwork.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvt {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About"));
  setFixedSize(502, 306);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  banner_ = new QLabel(this);
  banner_->setGeometry(0, 0, 502, 96);
  product_ = new QLabel(this);
  product_->setGeometry(380, 104, 110, 110);

  auto addLine = [this](const QString& text, int top) {
    auto* label = new QLabel(text, this);
    // Text runs from x 24 to 374 and so ends just left of the product picture, which starts at
    // 380.
    label->setGeometry(24, top, 350, 20);
    return label;
  };
  addLine(QStringLiteral("Version :  1.250612"), 112);
  addLine(QStringLiteral("Product Name : ") + QStringLiteral("QVT-4000 Series"), 136);
  addLine(QStringLiteral("Copyright (C) 2025 QVT-4000 developers."), 176);
  addLine(QStringLiteral("All rights reserved."), 196);

  auto* link = new QLabel(this);
  link->setObjectName(QStringLiteral("AboutLinkLabel"));
  link->setText(QStringLiteral("<a href=\"https://www.example.com/qvt-4000\">www.example.com/qvt-4000</a>"));
  link->setTextFormat(Qt::RichText);
  link->setOpenExternalLinks(true);
  link->setGeometry(24, 226, 300, 20);

  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  ok->setObjectName(QStringLiteral("AboutOkBtn"));
  ok->setGeometry(396, 262, 90, 28);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent* event) {
  // The banner's pixmap stands for both pictures: once it is set, later shows paint nothing.
  if (banner_->pixmap().isNull()) {
    banner_->setPixmap(DrawAboutBanner(banner_->size()));
    product_->setPixmap(DrawProductPicture(product_->size()));
  }
  QDialog::showEvent(event);
}

}  // namespace qvt
