// Designer-promoted controls that report clicks as signals, as the window's handlers
// expect them: a click is a left button released over the control.
#pragma once

#include <QLabel>
#include <QLineEdit>

// A label that acts as a link (Label3, Label9).
// To a screen reader it is a link whose default action is that click.
class ClickLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ClickLabel(QWidget* parent = nullptr);

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The keyword field: clicks and double clicks clear it.
class KeywordEdit : public QLineEdit {
    Q_OBJECT
  public:
    using QLineEdit::QLineEdit;

  signals:
    void clicked();
    void doubleClicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
