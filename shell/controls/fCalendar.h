// The calendar window (TfrmCalendar): a month calendar in which the user picks a date with the
// mouse or the keys, one open at a time, and ShowCalendarDialog that scripts reach.
#pragma once
#include <QDate>
#include <QDialog>

namespace zorv {

class xbCalendar;

class TfrmCalendar : public QDialog {
public:
  explicit TfrmCalendar(QWidget* owner = nullptr);
  ~TfrmCalendar() override;

  xbCalendar* Calendar() const { return calendar_; }
  QDate Date() const;
  void SetDate(const QDate& date);
  // Runs the window modally; true when it closed with OK.
  bool Execute();
  // The calendar window that is open, or null.
  static TfrmCalendar* Current();

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;

private:
  // The key table, run when a key is released; true when the key was one of it.
  bool KeyReleased(int key, Qt::KeyboardModifiers modifiers);

  xbCalendar* calendar_ = nullptr;
};

// Shows a calendar on `date`; on OK `date` receives the chosen day and the answer is true.
bool ShowCalendarDialog(QDate& date);

}  // namespace zorv
