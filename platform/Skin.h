// SkinData1: draws the window and its standard controls in the program's own look, a
// Qt style sheet carried in the executable. A control whose "tag" property is the
// DisableTag keeps its native look.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

class SkinData : public QObject {
    Q_OBJECT
  public:
    explicit SkinData(QObject* parent = nullptr);

    // The settings the window is made with.
    bool Active = true;
    QString SkinFormtype = "sfMainform";
    QStringList SkinControls;
    QStringList Options;
    int DisableTag = 99;
    bool MenuUpdate = true;
    bool MenuMerge = false;
    QString Version = "5.60.03.29";

    // Skins the window and every control below it; does nothing while not Active.
    void Apply(QWidget* form) const;

    // The style sheet as carried.
    static QString SkinSheet();
};

} // namespace platform
