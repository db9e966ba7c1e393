/*
 * Runs the shell's modal settings windows, which differ in when a change takes hold. The view
 * settings act on the main window while they are being changed and are written to the registry
 * after the window ends. Shortcuts go a longer way: StartSettings builds a tree from the main
 * window's menus, a double click lets StartHotKey edit one leaf, and the edits stay in the leaves'
 * data roles until ApplyHotKeys hands them to the actions and the ini file. The console font is
 * compared with ActiveConfig on "Применить" and saved if something differs.
 */
#include "shell/core/fSettings.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/base/inifile.h"
#include "platform/base/registry.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/keys.h"
#include "shell/core/ExternalDlls.h"
#include "shell/core/GControls.h"
#include "shell/core/MainActions.h"
#include "shell/core/QtText.h"
#include "shell/core/ShellStart.h"
#include "shell/core/Z5ConstTyp.h"
#include "shell/core/Z5Dialogs.h"
#include "shell/core/Z5ErrorLog.h"
#include "shell/core/Z5Form.h"
#include "shell/core/Z5Settings.h"
#include "shell/core/fMainConsole.h"
#include "shell/database/texts.h"

namespace zorv {
namespace {

constexpr int kActionRole = Qt::UserRole;      // the action's name (leaves only)
constexpr int kShortCutRole = Qt::UserRole + 1;  // its shortcut code

// Gives the bare caption of a menu item: "&Open\tCtrl+O" loses the ampersand and everything from
// the tab on, which leaves "Open". The shortcut has a column of its own in the tree.
QString NoAmpersand(const QString& text) {
  QString t = text;
  t.remove('&');
  int tab = t.indexOf('\t');
  return tab < 0 ? t : t.left(tab);
}

void AddMenuGroup(QTreeWidget* tree, QMenu* menu, const QString& caption) {
  auto* group = new QTreeWidgetItem(tree);
  group->setText(0, NoAmpersand(caption));
  QFont bold = group->font(0);
  bold.setBold(true);
  group->setFont(0, bold);
  TMainActions* actions = MainConsole() ? &MainConsole()->Actions() : nullptr;
  for (QAction* item : menu->actions()) {
    if (item->isSeparator() || item->objectName().startsWith("xxxMenuItem")) continue;
    if (QMenu* sub = item->menu()) {
      // A submenu becomes a top-level group of its own, placed after its parent's, and not a
      // branch below it. That keeps every leaf on the second level, the one level Leaves looks at.
      AddMenuGroup(tree, sub, item->text());
      continue;
    }
    auto* leaf = new QTreeWidgetItem(group);
    leaf->setText(0, NoAmpersand(item->text()));
    // The menu item is tied to its action by object name. An item without an action still gets a
    // leaf, with an empty name and code 0; StartHotKey refuses to edit such a leaf and
    // ApplyHotKeys passes over it.
    TMainAction* a = actions ? actions->Find(item->objectName().toStdString()) : nullptr;
    leaf->setData(0, kActionRole, a ? QString::fromStdString(a->Name) : QString());
    leaf->setData(0, kShortCutRole, a ? int(a->ShortCut) : 0);
    leaf->setText(1, Q(ui::shortCutToText(a ? a->ShortCut : 0)));
  }
}

// Every leaf of the shortcut tree.
std::vector<QTreeWidgetItem*> Leaves(QTreeWidget* tree) {
  std::vector<QTreeWidgetItem*> out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j) out.push_back(tree->topLevelItem(i)->child(j));
  return out;
}

// "Применить" (OK) and "Отмена" (cancel) of a settings dialog.
QDialogButtonBox* ApplyCancelButtons(QDialog& form) {
  auto* buttons = new QDialogButtonBox;
  QPushButton* apply = buttons->addButton(Q(W("Применить")), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton(Q(W("Отмена")), QDialogButtonBox::RejectRole);
  // The button box does not end the dialog by itself, so both buttons call done with the codes the
  // callers compare against. The form is captured by reference and has to outlive the buttons,
  // which it does as the owner of the layout they are put in.
  QObject::connect(apply, &QPushButton::clicked, &form, [&form] { form.done(ui::mrOk); });
  QObject::connect(cancel, &QPushButton::clicked, &form, [&form] { form.done(ui::mrCancel); });
  return buttons;
}

}  // namespace

// Shift does not count as a way out: Shift+A is masked down to 'A' and is refused, while Ctrl+A
// returns false in the first line. Code 0, no shortcut, falls in none of the ranges and gives
// false, so a command may be left without a key.
bool TypesText(uint16_t shortCut) {
  if (shortCut & (ui::scCtrl | ui::scAlt)) return false;
  const int key = shortCut & ~ui::scModifiers;
  namespace vk = ui::vk;
  return key == vk::Space || key == vk::Back || (key >= vk::Prior && key <= vk::Down) || key == vk::Insert ||
         key == vk::Delete || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') ||
         (key >= vk::Numpad0 && key <= vk::Divide) || (key >= vk::OemSemicolon && key <= vk::OemTilde) ||
         (key >= vk::OemOpenBracket && key <= vk::OemQuote);
}

// Large icons, scale 12 and short names give four characters: "0", the character with code 12, "0"
// and "1". The scale has to fit one character, which the slider's range of 10 to 16 ensures.
std::string PanelsSettingText(bool largeIcons, int scale, bool shortNames) {
  return std::string(largeIcons ? "0" : "1") + char(scale) + "0" + (shortNames ? "1" : "0");
}

std::string ScaleLabel(int scale) {
  // The scale is held in tenths, so quotient and remainder give the digits without any rounding:
  // 16 / 10 = 1 and 16 % 10 = 6 make "x1.6".
  if (scale == 10) return W("нет");
  return "x" + std::to_string(scale / 10) + "." + std::to_string(scale % 10);
}

// The result tells only how the window was left. Saving runs in a try block of its own after the
// modal loop, so a failure there is logged and does not turn true into false; an exception while
// the window is being built or shown leaves false. Without a main window the dialog still opens,
// with both panels ticked, and what is changed is only stored.
bool StartViewSettings() {
  bool closed = false;
  try {
    TfrmMainConsole* main = MainConsole();
    TActiveConfig& c = ActiveConfig;
    TZ5CustomSysForm form;
    form.setObjectName("frmViewSettings");
    form.setWindowTitle(Q(W("Настройка вида")));
    auto* layout = new QVBoxLayout(&form);
    auto* pages = new QTabWidget(&form);
    layout->addWidget(pages);
    auto* panels = new QListWidget;
    panels->setObjectName("chkLB");
    // The order matters further down: row 0 is the task bar and row 1 the status bar, both for
    // SetPanelsVisible and for the stored text, where "10" means the first shown and the second
    // hidden.
    for (auto [caption, on] : {std::pair{W("Панель задач"), main ? main->TaskBarVisible() : true},
                               std::pair{W("Строка состояния"), main ? main->StatusBarVisible() : true}}) {
      auto* item = new QListWidgetItem(Q(caption), panels);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    pages->addTab(panels, Q(W("Инструментальные панели")));
    auto* options = new QWidget;
    auto* ol = new QVBoxLayout(options);
    auto* ch1 = new QCheckBox(Q(W("Большие иконки")));
    ch1->setObjectName("ch1");
    ch1->setChecked(main && main->LargeButtons());
    auto* ch4 = new QCheckBox(Q(W("Использовать сокращённые названия в панели задач")));
    ch4->setObjectName("ch4");
    ch4->setChecked(c.ShortTaskNames);
    auto* clock = new QCheckBox(Q(W("Показывать дату и время")));
    clock->setObjectName("chDateTimeVisible");
    clock->setChecked(main && main->ShowClock);
    auto* scaleRow = new QHBoxLayout;
    auto* trScale = new QSlider(Qt::Horizontal);
    trScale->setObjectName("trScale");
    trScale->setRange(10, 16);
    trScale->setValue(std::clamp(c.Scale, 10, 16));
    // Labelled from the slider and not from the setting, so the text matches what the slider can
    // show: a stored 20 is brought down to 16 and reads "x1.6".
    auto* label2 = new QLabel(Q(ScaleLabel(trScale->value())));
    label2->setObjectName("Label2");
    scaleRow->addWidget(new QLabel(Q(W("Степень увеличения форм при старте "))));
    scaleRow->addWidget(trScale, 1);
    scaleRow->addWidget(label2);
    for (QWidget* w : {static_cast<QWidget*>(ch1), static_cast<QWidget*>(ch4), static_cast<QWidget*>(clock)})
      ol->addWidget(w);
    ol->addLayout(scaleRow);
    pages->addTab(options, Q(W("Опции")));
    auto* server = new QWidget;
    auto* sl = new QVBoxLayout(server);
    auto* unload = new QCheckBox(Q(W("Выгружать сервер при выгрузке приложения (не рекомендуется устанавливать если с "
                                     "системой работает более одного пользователя)")));
    unload->setObjectName("chkUnloadServer");
    // Raised to upper case so that "true" in any spelling ticks the box, as "1" does. Saving
    // writes "1" or "0" back.
    std::string stored = base::upper1251(ReadRegValue("UnloadServer", kRootUser, kKeyShell, "0"));
    unload->setChecked(stored == "1" || stored == "TRUE");
    sl->addWidget(unload);
    pages->addTab(server, Q(W("Сервер")));
    auto* close = new QPushButton(Q(W("Закрыть")));
    layout->addWidget(close, 0, Qt::AlignRight);
    QObject::connect(close, &QPushButton::clicked, &form, [&form] { form.done(ui::mrOk); });

    // Changes act at once.
    QObject::connect(panels, &QListWidget::itemChanged, &form, [main, panels] {
      try {
        if (main)
          main->SetPanelsVisible(panels->item(0)->checkState() == Qt::Checked,
                                 panels->item(1)->checkState() == Qt::Checked);
      } catch (const std::exception& e) {
        LogError("TfrmViewSettings.chkLBClickCheck: " + std::string(e.what()));
      }
    });
    QObject::connect(ch1, &QCheckBox::toggled, &form, [main](bool on) {
      if (main) main->SetLargeButtons(on);
    });
    QObject::connect(ch4, &QCheckBox::toggled, &form, [main](bool on) {
      ActiveConfig.ShortTaskNames = on;
      if (main) main->TaskBar()->RedrawAll();
    });
    QObject::connect(clock, &QCheckBox::toggled, &form, [main](bool on) {
      if (!main) return;
      main->ShowClock = on;
      main->UpdateClock();
    });
    // The slider is the exception: moving it changes only the label. The scale itself is taken
    // into ActiveConfig and passed to SetScaleIDE after the window has closed.
    QObject::connect(trScale, &QSlider::valueChanged, &form, [label2](int v) { label2->setText(Q(ScaleLabel(v))); });

    closed = form.ShowModal() == ui::mrOk;
    try {
      std::string visible;
      for (int i = 0; i < panels->count(); ++i) visible += panels->item(i)->checkState() == Qt::Checked ? "1" : "0";
      bool kept = WriteRegValue("PanelsVisible", visible, kRootUser, kKeyShell);
      c.Scale = trScale->value();
      if (Ext.SetScaleIDE) Ext.SetScaleIDE(double(c.Scale));
      // The &= runs the write on its right whatever came before, so one value that could not be
      // stored does not keep the later ones from being tried. A single message then covers them
      // all.
      kept &= WriteRegValue("PanelsSetting", PanelsSettingText(ch1->isChecked(), c.Scale, ch4->isChecked()), kRootUser,
                            kKeyShell);
      kept &= WriteRegValue("UnloadServer", unload->isChecked() ? "1" : "0", kRootUser, kKeyShell);
      kept &= WriteRegValue("DateTimeVisible", clock->isChecked() ? "1" : "0", kRootUser, kKeyShell);
      // The changes act for this run; the user hears that the next start will not have them.
      if (!kept)
        throw std::runtime_error(W("настройки вида не сохранены в файле ") +
                                 base::utf8ToCp1251(base::registry(base::Hive::CurrentUser).path()));
    } catch (const std::exception& e) {
      LogError("TfrmViewSettings.SaveToRegistry: " + std::string(e.what()));
    }
  } catch (const std::exception& e) {
    LogError("StartViewSettings: " + std::string(e.what()));
  }
  return closed;
}

QTreeWidgetItem* ShortCutOwner(QTreeWidget* tree, QTreeWidgetItem* except, uint16_t shortCut) {
  // Any number of commands may have no key, so 0 has no owner. The edited leaf is left out of the
  // search by `except`, which lets the user confirm the combination the command already has.
  if (!shortCut) return nullptr;
  for (QTreeWidgetItem* leaf : Leaves(tree))
    if (leaf != except && uint16_t(leaf->data(0, kShortCutRole).toInt()) == shortCut) return leaf;
  return nullptr;
}

// Holds one combination, as the shortcut a command takes: a new combination replaces the one shown
// (a sequence field would append it as a second chord), and Enter, Escape and Tab without
// modifiers are the dialog's keys (OK, "Отмена", the next field), not a shortcut.
class HotKeyField : public QKeySequenceEdit {
public:
  using QKeySequenceEdit::QKeySequenceEdit;

protected:
  // The base takes Tab into the shortcut before keyPressEvent; the widget's own handling moves on.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress && IsDialogKey(*static_cast<QKeyEvent*>(e))) return QWidget::event(e);
    return QKeySequenceEdit::event(e);
  }
  // For a dialog key, event above goes to QWidget::event, which moves the focus on Tab itself and
  // brings Enter and Escape here. Ignoring them passes them to the parent, and so to the dialog's
  // default button and its cancel.
  void keyPressEvent(QKeyEvent* e) override {
    if (IsDialogKey(*e)) {
      e->ignore();
      return;
    }
    const int k = e->key();
    const bool modifierOnly = k == Qt::Key_Control || k == Qt::Key_Shift || k == Qt::Key_Alt || k == Qt::Key_Meta;
    // The field is emptied before the base class records the key, so the new combination starts as
    // the first chord. Ctrl, Shift, Alt or Meta pressed alone is not yet a combination and does
    // not cause this clearing.
    if (!modifierOnly && !keySequence().isEmpty()) clear();
    QKeySequenceEdit::keyPressEvent(e);
  }

private:
  static bool IsDialogKey(const QKeyEvent& e) {
    const int k = e.key();
    // Enter on the number pad arrives with the keypad modifier; with that bit taken off it counts
    // as a plain Enter.
    const auto mods = e.modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape || k == Qt::Key_Tab);
  }
};

// Works on the tree's current item, which a double click has just set. Group headings and leaves
// without an action carry no name and end at once with the cancel code. An accepted choice changes
// only the leaf, and the running command keeps its old key until ApplyHotKeys.
int StartHotKey(QTreeWidget* tree) {
  QTreeWidgetItem* node = tree ? tree->currentItem() : nullptr;
  if (!node || node->data(0, kActionRole).toString().isEmpty()) return ui::mrCancel;
  uint16_t current = uint16_t(node->data(0, kShortCutRole).toInt());
  TZ5CustomSysForm form;
  form.setObjectName("frmHotKey");
  form.setWindowTitle(Q(W("Изменить сочетание клавиш")));
  form.setMinimumWidth(320);  // the fields' prompt whole
  auto* layout = new QVBoxLayout(&form);
  auto* hk1 = new HotKeyField(ui::shortCutToKeySequence(current));
  hk1->setObjectName("HK1");
  auto* hk2 = new QKeySequenceEdit(ui::shortCutToKeySequence(current));
  hk2->setObjectName("HK2");
  hk2->setEnabled(false);
  layout->addWidget(new QLabel(Q(W("Новое сочетание:"))));
  layout->addWidget(hk1);
  layout->addWidget(new QLabel(Q(W("Текущее сочетание:"))));
  layout->addWidget(hk2);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Cancel)->setText(Q(W("Отмена")));
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &form, [&form] { form.done(ui::mrCancel); });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &form, [&] {
    uint16_t chosen = ui::keySequenceToShortCut(hk1->keySequence());
    // Both refusals return without calling done, so the dialog stays open for another try. A
    // chosen code of 0 passes both tests, and the leaf is then left without a shortcut.
    if (TypesText(chosen)) {
      ShowWarningBox(W("Эта клавиша без Ctrl или Alt нужна для ввода текста: выберите сочетание с Ctrl или Alt."));
      return;
    }
    if (QTreeWidgetItem* other = ShortCutOwner(tree, node, chosen)) {
      ShowWarningBox(W("Выбранная комбинация клавиш уже задействована для '") + FromQ(other->text(0)) + "'");
      return;
    }
    // The role holds the code that ShortCutOwner and ApplyHotKeys read, while column 1 is only
    // what the user sees; the two have to change together.
    node->setData(0, kShortCutRole, int(chosen));
    node->setText(1, Q(ui::shortCutToText(chosen)));
    form.done(ui::mrOk);
  });
  // Escape ends the dialog as "Отмена" does.
  return form.ShowModal() == ui::mrOk ? ui::mrOk : ui::mrCancel;
}

// Walks the leaves, finds each one's action again by name, gives it the leaf's code and writes it
// to the file. Since the section is erased first, it ends up holding just the commands found
// through the tree.
void ApplyHotKeys(QTreeWidget* tree) {
  TfrmMainConsole* main = MainConsole();
  if (!main) return;
  // The section is rewritten in one go: a program ended half way, or a second desktop reading the
  // file meanwhile, would otherwise find only some commands there and take the rest as keyless.
  base::IniFile ini(ActiveConfig.IniFile);
  ini.beginChanges();
  ini.eraseSection("HotKeys");
  for (QTreeWidgetItem* leaf : Leaves(tree)) {
    std::string name = leaf->data(0, kActionRole).toString().toStdString();
    TMainAction* a = name.empty() ? nullptr : main->Actions().Find(name);
    if (!a) continue;
    uint16_t shortCut = uint16_t(leaf->data(0, kShortCutRole).toInt());
    // The action takes its key before the file is committed, so if the commit fails the new
    // shortcuts still work for this run and only the log tells of it.
    main->Actions().SetShortCut(*a, shortCut);
    ini.writeString("HotKeys", a->Name, ui::shortCutToText(shortCut));
  }
  if (!ini.commitChanges())
    LogError("TfrmSettings.ApplyHotKeys: " + W("сочетания клавиш не сохранены в файле ") + ActiveConfig.IniFile);
}

void StartSettings() {
  try {
    TfrmMainConsole* main = MainConsole();
    if (!main) return;
    TZ5CustomSysForm form;
    form.setObjectName("frmSettings");
    form.setWindowTitle(Q(W("Настройка сочетания клавиш")));
    auto* layout = new QVBoxLayout(&form);
    auto* title = new QLabel(Q(W("Сочетания клавиш")));
    title->setFixedHeight(50);
    layout->addWidget(title);
    auto* tree = new QTreeWidget;
    tree->setObjectName("TV1");
    tree->setColumnCount(2);
    tree->setHeaderHidden(true);
    tree->setColumnWidth(0, 250);
    // Wide enough for a command's caption and its shortcut beside it, high enough for a menu.
    tree->setMinimumSize(420, 400);
    for (QMenu* menu : main->CommandMenu()) AddMenuGroup(tree, menu, menu->title());
    auto* rest = new QTreeWidgetItem(tree);
    rest->setText(0, Q(W("Остальные")));
    QFont bold = rest->font(0);
    bold.setBold(true);
    rest->setFont(0, bold);
    // This command is looked up by name and added by hand under "Остальные", with the same roles
    // as a menu leaf, so StartHotKey and ApplyHotKeys treat it no differently.
    if (TMainAction* sort = main->Actions().Find("actRecordsSort")) {
      auto* leaf = new QTreeWidgetItem(rest);
      leaf->setText(0, Q(sort->Caption));
      leaf->setData(0, kActionRole, QString::fromStdString(sort->Name));
      leaf->setData(0, kShortCutRole, int(sort->ShortCut));
      leaf->setText(1, Q(ui::shortCutToText(sort->ShortCut)));
    }
    tree->expandAll();
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, &form, [tree] { StartHotKey(tree); });
    layout->addWidget(tree, 1);
    layout->addWidget(ApplyCancelButtons(form));
    // On cancel the tree goes away with the form, and the edits kept in its items go with it; no
    // action or file has been touched by then.
    if (form.ShowModal() == ui::mrOk) ApplyHotKeys(tree);
  } catch (const std::exception& e) {
    LogError("TfrmSettings.StartSettings: " + std::string(e.what()));
  }
}

bool StartChangeFont() {
  try {
    TActiveConfig& c = ActiveConfig;
    QDialog form;
    form.setObjectName("frmChFont");
    form.setWindowTitle(Q(W("Выбор шрифта")));
    auto* layout = new QVBoxLayout(&form);
    auto* rg = new QGroupBox(Q(W("Шрифт")));
    rg->setObjectName("RG");
    auto* rl = new QVBoxLayout(rg);
    auto* group = new QButtonGroup(&form);
    for (int i = 0; i < 2; ++i) {
      auto* b = new QRadioButton(i == 0 ? "Terminal" : "Lucida Console");
      group->addButton(b, i);
      rl->addWidget(b);
    }
    // The button ids 0 and 1 are the stored font kinds. A stored kind outside them finds no
    // button, and neither choice is marked.
    if (QAbstractButton* b = group->button(c.ConsoleFontKind)) b->setChecked(true);
    auto* se1 = new QSpinBox;
    se1->setObjectName("SE1");
    auto* se2 = new QSpinBox;
    se2->setObjectName("SE2");
    // A size typed below the least becomes the least, as the field shows once it is left: going back
    // to the value before dropped what was typed while "Применить" closed as if it had been taken.
    for (QSpinBox* s : {se1, se2}) {
      s->setRange(4, 100);
      s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    }
    // The spin box pulls a stored size into its range. A width of 2 shows as 4, and "Применить"
    // then stores 4 and reports a change although the user typed nothing.
    se1->setValue(c.ConsoleCellWidth);
    se2->setValue(c.ConsoleCellHeight);
    layout->addWidget(rg);
    layout->addWidget(new QLabel(Q(W("Ширина"))));
    layout->addWidget(se1);
    layout->addWidget(new QLabel(Q(W("Высота"))));
    layout->addWidget(se2);
    layout->addWidget(ApplyCancelButtons(form));
    if (ui::runModal(form) != ui::mrOk) return false;
    bool changed = false;
    // Assigns only what differs, so "Применить" with nothing changed rewrites no settings and the
    // function returns false.
    auto store = [&changed](int32_t& field, int value) {
      if (field == value) return;
      field = value;
      changed = true;
    };
    // checkedId gives -1 when no button is marked, and max turns that into 0, the first font.
    store(c.ConsoleFontKind, std::max(0, group->checkedId()));
    store(c.ConsoleCellWidth, se1->value());
    store(c.ConsoleCellHeight, se2->value());
    // Kept at once: a program that ends without its closing steps would lose the choice.
    if (changed) ReWriteSettings();
    return changed;
  } catch (const std::exception& e) {
    LogError("fChFont.StartChangeFont: " + std::string(e.what()));
    return false;
  }
}

}  // namespace zorv
