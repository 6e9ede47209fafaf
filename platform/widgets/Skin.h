// SkinData1: draws the window and its standard controls in the program's own look, a
// Qt style sheet carried in the executable. A control whose "tag" property is the
// DisableTag keeps its native look.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace platform {

class SkinData : public QObject {
    Q_OBJECT
  public:
    explicit SkinData(QObject* parent = nullptr);

    // The settings the window is made with; the skin's other settings (which kinds of
    // control, menus, version) have nothing to act on here.
    bool Active = true;
    int DisableTag = 99;

    // Skins the window and every control below it; does nothing while not Active.
    void Apply(QWidget* form) const;

    // The style sheet as carried.
    static QString SkinSheet();
};

} // namespace platform
