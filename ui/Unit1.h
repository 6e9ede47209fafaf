// The main window: its layout lives in Unit1.ui; every handler of the program is a
// method here, named after its control and event.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/widgets/Skin.h"
#include "store/DataSource.h"
#include "store/Engine.h"
#include "ui/widgets/ClickWidgets.h"
#include "ui_Unit1.h"

class TForm1;
extern TForm1* Form1;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT
  public:
    // Loads the layout, then runs FormCreate.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Non-visual components, owned by the window.
    store::Connection* ADOConnection1;
    store::Query* ADOQuery1;
    store::DataSource* DataSource1;
    QTimer* Timer_YanShiGuanBi;
    platform::SkinData* SkinData1;

    // Status panels 0 and 1 of StatusBar1; a write replaces the panel's whole text.
    QLabel* StatusPanel(int index) const;

    // The start page shown in WebBrowser1 at start.
    static QString StartPage();

    // Event handlers.
    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action);
    void Button_CloseClick(QObject* Sender);
    void Timer_YanShiGuanBiTimer(QObject* Sender);
    void Button_RefreshClick(QObject* Sender);
    void Button_SearchClick(QObject* Sender);
    void searchkeywordClick(QObject* Sender);
    void searchkeywordDblClick(QObject* Sender);
    void searchkeywordChange(QObject* Sender);
    void Button_WebClick(QObject* Sender);
    void Button_UpdataClick(QObject* Sender);
    void Label3Click(QObject* Sender);
    void Label9Click(QObject* Sender);
    void DBGrid1CellClick(int Column);

    // The page folder, and the page path of an article identifier; empty when there is
    // no program directory.
    static QString PageFolder();
    static QString PagePath(const QString& identifier);

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter that no control took: it clicks the focused button, else the default button.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The constructor's steps, in the order it runs them.

    // Designer's controls, made in the window's font from the start.
    void MakeControlsInWindowFont();
    // The non-visual components.
    void CreateComponents();
    // Fixed size, a close box only, and kept out of the minimised and maximised states.
    void FixWindowFrame();
    // The link under the pages: its own font and purple text.
    void SetUpLinkLabel();
    // The grid's title row, measured in the face it is drawn in.
    void SetUpTitleRow();
    void SetUpStatusPanels();
    // Row indicator, model, and the grid's fixed row and title heights.
    void SetUpGrid();
    void FitLabelsToCaptions();
    // Centred, with the application's title in the taskbar.
    void PlaceOnDesktop();
    // Every control's signal to its handler, and the grid's current row to the query's.
    void ConnectHandlers();

    void ApplyGridColumnLayout();
    void InstallWheelStep();
    // The grid's replacement message handler: consumes every wheel message.
    bool NewGridWnd(QObject* watched, QEvent* event);
    void FollowCurrentRow(int row);

    // What the grid did with a message before NewGridWnd took over.
    std::function<bool(QObject*, QEvent*)> OldGridWnd;
};

// Deletes a folder with everything in it; true when it is gone.
bool DeleteDirectory(const QString& path);
