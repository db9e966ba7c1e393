#include "shell/reportstore/zcoOpenSaveDialogView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/qttext.h"
#include "shell/reportstore/zcoOpenSaveDialog.h"

namespace zorv {
namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TzcoOpenSaveDialogView::TzcoOpenSaveDialogView(TzcoOpenSaveDialog& model, const std::string& caption, QWidget* parent)
    : QDialog(parent), model_(model) {
  const std::string part = model.SaveMode ? caption.substr(caption.find('|') == std::string::npos ? 0 : caption.find('|') + 1)
                                          : caption.substr(0, caption.find('|'));
  setWindowTitle(base::toQString(part));
  setMinimumSize(520, 164);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(Q("&Папка:")));
  cbFolders = new QComboBox;
  cbFolders->setObjectName("cbFolders");
  top->addWidget(cbFolders, 1);
  bBack = new QToolButton;
  bBack->setObjectName("bBack");
  bBack->setToolTip(Q("Переход к последней просмотренной папке"));
  bBack->setText("<");
  bUp = new QToolButton;
  bUp->setObjectName("bUp");
  bUp->setToolTip(Q("На один уровень вверх"));
  bUp->setText("^");
  top->addWidget(bBack);
  top->addWidget(bUp);
  lvItems = new QListWidget;
  lvItems->setObjectName("lvItems");
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(Q("&Имя:")));
  eItemName = new QLineEdit;
  eItemName->setObjectName("eItemName");
  nameRow->addWidget(eItemName, 1);
  bOK = new QPushButton(Q("ОК"));
  bOK->setObjectName("bOK");
  bOK->setDefault(true);
  bCancel = new QPushButton(Q("Отмена"));
  bCancel->setObjectName("bCancel");
  nameRow->addWidget(bOK);
  nameRow->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(lvItems, 1);
  layout->addLayout(nameRow);

  connect(bBack, &QToolButton::clicked, this, [this] {
    model_.Back();
    Refresh();
  });
  connect(bUp, &QToolButton::clicked, this, [this] {
    model_.Up();
    Refresh();
  });
  connect(lvItems, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { Open(lvItems->row(item)); });
  connect(lvItems, &QListWidget::currentRowChanged, this, [this](int row) {
    if (filling_) return;
    model_.SelectEntry(row);
    ShowControls();
  });
  connect(eItemName, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_.NameChanged(base::fromQString(text));
    ShowControls();
  });
  connect(bOK, &QPushButton::clicked, this, [this] {
    // A folder selected in the focused list opens; anything else asks the model.
    if (lvItems->hasFocus() && lvItems->currentRow() >= 0 &&
        model_.Entries.at(size_t(lvItems->currentRow())).IsFolder()) {
      Open(lvItems->currentRow());
      return;
    }
    if (model_.CloseQuery()) accept();
    else Refresh();
  });
  connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
  Refresh();
}

void TzcoOpenSaveDialogView::Open(int row) {
  if (model_.OpenEntry(row)) {
    accept();
    return;
  }
  Refresh();
}

void TzcoOpenSaveDialogView::Refresh() {
  filling_ = true;
  lvItems->clear();
  for (const auto& e : model_.Entries) {
    auto* item = new QListWidgetItem(base::toQString(e.caption), lvItems);
    if (e.deleted) {
      // Removed by another user: kept, struck out and grey.
      QFont f = item->font();
      f.setStrikeOut(true);
      item->setFont(f);
      item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    }
  }
  if (model_.Selected >= 0) lvItems->setCurrentRow(model_.Selected);
  cbFolders->clear();
  cbFolders->addItem(base::toQString(model_.GetFolderName(model_.GetRootFolder())));
  if (model_.CurrentFolder != model_.GetRootFolder()) {
    cbFolders->addItem(base::toQString(model_.GetFolderName(model_.CurrentFolder)));
    cbFolders->setCurrentIndex(1);
  }
  filling_ = false;
  ShowControls();
}

void TzcoOpenSaveDialogView::ShowControls() {
  if (base::fromQString(eItemName->text()) != model_.Name) {
    eItemName->setText(base::toQString(model_.Name));
    const int start = int(base::toQString(model_.Name.substr(0, model_.SelectionStart)).size());
    eItemName->setSelection(start, eItemName->text().size() - start);
  }
  bOK->setEnabled(model_.OkEnabled);
  bUp->setEnabled(model_.UpEnabled);
  bBack->setEnabled(model_.BackEnabled);
}

}  // namespace zorv
