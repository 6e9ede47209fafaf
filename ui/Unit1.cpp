#include "ui/Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <filesystem>

#include "platform/core/Files.h"
#include "platform/core/ProgramDirectory.h"
#include "platform/core/StartupPhases.h"
#include "platform/widgets/FixedWindow.h"
#include "platform/widgets/Fonts.h"
#include "platform/widgets/GridHeader.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/Opener.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/RowIndicator.h"
#include "store/ArticleKey.h"
#include "store/ArticlePage.h"
#include "store/ArticleStore.h"
#include "store/ArticleText.h"

TForm1* Form1 = nullptr;

namespace {

const QString kFailureMessage =
    QStringLiteral("程序发生未知错误(请确认数据库的完整性),"
                   "请联系客服！\r\n系统将自行恢复原始数据库,请重新运行程序.");
const QString kHomePage = QStringLiteral("http://www.qinglan.example/?qq=Vospare");
const QString kSiblingSite = QStringLiteral("http://www.xuanjige.example/?qq=Vospare");

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    Form1 = this;
    MakeControlsInWindowFont();
    startup::Phase("setupUi");
    CreateComponents();
    // What Designer cannot hold: the window's flags and fixed size, the label's own font,
    // the grid's headers, the status panels.
    FixWindowFrame();
    SetUpLinkLabel();
    SetUpTitleRow();
    SetUpStatusPanels();
    SetUpGrid();
    PageControl1->setCurrentIndex(0);
    startup::Phase("fonts, grid, panels");
    SkinData1->Apply(this);
    startup::Phase("skin");
    FitLabelsToCaptions();
    PlaceOnDesktop();
    ConnectHandlers();
    FormCreate(this);
    startup::Phase("FormCreate");
}

void TForm1::MakeControlsInWindowFont() {
    // The window's font before its controls: they are made and laid out in it once,
    // rather than in the default face first, which would also load that face's CJK
    // fallback for nothing.
    setFont(platform::WindowFont());
    // The tab pages are made without a parent, and Qt's line edit lays its text out in
    // the application's font before it takes its own: while the controls are made, the
    // application's font is the window's too. Message boxes keep the usual font.
    const QFont applicationFont = QApplication::font();
    QApplication::setFont(font());
    setupUi(this);
    QApplication::setFont(applicationFont);
    Image1->setPixmap(platform::LoadRawPicture(":/images/banner.rgb32"));
}

void TForm1::CreateComponents() {
    ADOConnection1 = new store::Connection(this);
    ADOQuery1 = new store::Query(ADOConnection1, this);
    DataSource1 = new store::DataSource(ADOQuery1, this);
    Timer_YanShiGuanBi = new QTimer(this);
    Timer_YanShiGuanBi->setInterval(2000);
    SkinData1 = new platform::SkinData(this);
}

void TForm1::FixWindowFrame() {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(919, 677);
    platform::KeepWindowNormal(this);
}

void TForm1::SetUpLinkLabel() {
    QFont labelFont = platform::WindowFont();
    Label9->setFont(labelFont);
    QPalette purple = Label9->palette();
    purple.setColor(QPalette::WindowText, QColor(128, 0, 128));
    Label9->setPalette(purple);
}

void TForm1::SetUpTitleRow() {
    auto* titles = new platform::GridHeader(Qt::Horizontal, DBGrid1);
    titles->setSectionsClickable(true); // as the grid's own title row was
    titles->setHighlightSections(false);
    DBGrid1->setHorizontalHeader(titles);
    titles->setFont(platform::WindowFont());
}

void TForm1::SetUpStatusPanels() {
    StatusBar1->addWidget(StatusBar1Panel0);
    StatusBar1Panel0->setFixedWidth(400);
    StatusBar1->addWidget(StatusBar1Panel1, 1);
    StatusBar1Panel0->clear();
    StatusBar1Panel1->clear();
}

void TForm1::SetUpGrid() {
    DBGrid1->setVerticalHeader(new platform::RowIndicatorHeader(DBGrid1));
    DBGrid1->setModel(DataSource1);
    // The title row and the rows keep the pixels that the 13 px bitmap face gives them,
    // also where another face draws the text (twice as large, on a 200% desktop).
    DBGrid1->horizontalHeader()->setFixedHeight(22);
    DBGrid1->verticalHeader()->setMinimumSectionSize(19);
    DBGrid1->verticalHeader()->setDefaultSectionSize(19);
    DBGrid1->verticalHeader()->setFixedWidth(12);
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void TForm1::FitLabelsToCaptions() {
    // Labels size themselves to their caption: a click beside the text is no click on it.
    for (QLabel* label : std::initializer_list<QLabel*>{Label1, Label2, Label3, Label4, Label9})
        label->adjustSize();
}

void TForm1::PlaceOnDesktop() {
    platform::CentreOnDesktop(this);
    // The taskbar and a minimised window show the application's title, not the caption.
    setWindowIconText(QCoreApplication::applicationName());
}

void TForm1::ConnectHandlers() {
    // Event bindings. Each handler runs under RunHandler: what it raises is reported as
    // the toolkit reports an unhandled error, and never unwinds through Qt's code.
    using platform::RunHandler;
    connect(Button_Close, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button_CloseClick(Button_Close); }); });
    connect(Timer_YanShiGuanBi, &QTimer::timeout, this,
            [this] { RunHandler([this] { Timer_YanShiGuanBiTimer(Timer_YanShiGuanBi); }); });
    connect(Button_Refresh, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button_RefreshClick(Button_Refresh); }); });
    connect(Button_Search, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button_SearchClick(Button_Search); }); });
    connect(searchkeyword, &QLineEdit::textChanged, this,
            [this] { RunHandler([this] { searchkeywordChange(searchkeyword); }); });
    connect(searchkeyword, &KeywordEdit::clicked, this,
            [this] { RunHandler([this] { searchkeywordClick(searchkeyword); }); });
    connect(searchkeyword, &KeywordEdit::doubleClicked, this,
            [this] { RunHandler([this] { searchkeywordDblClick(searchkeyword); }); });
    connect(Label3, &ClickLabel::clicked, this,
            [this] { RunHandler([this] { Label3Click(Label3); }); });
    connect(Label9, &ClickLabel::clicked, this,
            [this] { RunHandler([this] { Label9Click(Label9); }); });
    connect(Button_Web, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button_WebClick(Button_Web); }); });
    connect(Button_Updata, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button_UpdataClick(Button_Updata); }); });
    connect(DBGrid1, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        RunHandler([&] { DBGrid1CellClick(index.column()); });
    });
    // The grid asks for cells while it paints: the model reports what it could not read
    // afterwards, from the event loop.
    connect(DataSource1, &store::DataSource::ReadFailed, this, &platform::ShowMessage);

    // The query's current row and the grid's current index follow each other.
    connect(ADOQuery1, &store::Query::CurrentRowChanged, this,
            [this](int row) { RunHandler([&] { FollowCurrentRow(row); }); });
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                RunHandler([&] {
                    if (current.isValid() && ADOQuery1->Active())
                        ADOQuery1->SetCurrentRow(current.row());
                });
            });
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

QLabel* TForm1::StatusPanel(int index) const {
    return index == 0 ? StatusBar1Panel0 : StatusBar1Panel1;
}

QString TForm1::StartPage() {
    return QStringLiteral("about:<head><title>说明</title><body>"
                          "我们会定期对软件和数据库进行更新，敬请关注。"
                          "<br/> 青岚解梦交流群:201301190"
                          "<br/> 青岚软件用户群:302112960"
                          "</body>");
}

// ---- Start-up, recovery and shutdown ----

void TForm1::FormCreate(QObject*) {
    try {
        setWindowTitle(windowTitle() + " " + Edit_SoftVer->text() + " [免费版]");
        WebBrowser1->Navigate(StartPage());
        startup::Phase("FormCreate: title, start page");
        store::ProvisionDatabase();
        startup::Phase("FormCreate: provisioning");
        store::SetUpConnection(*ADOConnection1, *ADOQuery1);
        startup::Phase("FormCreate: connection, first listing");
        StatusPanel(0)->setText("共" + QString::number(ADOQuery1->RecordCount()) + "条信息");
        // The refresh button's handler, called here rather than through the button's
        // signal, so that its failure reaches this guard.
        Button_RefreshClick(Button_Refresh);
        startup::Phase("FormCreate: full listing, model fill");
        InstallWheelStep();
    } catch (...) {
        // One answer to every failure: the next start writes a fresh database.
        ADOConnection1->Close();
        // Without a program directory there is nothing of ours to delete.
        if (const QString database = store::DatabasePath(); !database.isEmpty())
            QFile::remove(database);
        platform::ShowMessage(kFailureMessage);
        Timer_YanShiGuanBi->start();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    TCloseAction action = TCloseAction::caFree;
    platform::RunHandler([&] { FormClose(this, action); });
    if (action == TCloseAction::caNone)
        event->ignore();
    else
        event->accept();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Buttons here are no dialog's buttons, so Qt lets Enter pass them by: the window
    // answers it as a Windows form does. Controls that use Enter themselves
    // (the memos) keep it; the keyword field, the grid and the tab bar pass it on.
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    QPushButton* target = focused && isAncestorOf(focused) ? focused : nullptr;
    // The default button answers only where it could take the focus: on its own page.
    if (!target && Button_Search->isDefault() && Button_Search->isVisible() &&
        Button_Search->isEnabled())
        target = Button_Search;
    if (target)
        target->click();
    else
        QWidget::keyPressEvent(event);
}

void TForm1::FormClose(QObject*, TCloseAction&) {
    ADOConnection1->Close();
    if (const QString folder = PageFolder(); !folder.isEmpty()) DeleteDirectory(folder);
}

void TForm1::Button_CloseClick(QObject*) {
    close();
}

void TForm1::Timer_YanShiGuanBiTimer(QObject*) {
    close();
}

bool DeleteDirectory(const QString& path) {
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(path.toStdString()), error);
    return !error && !QFileInfo::exists(path);
}

// ---- The list ----

void TForm1::Button_RefreshClick(QObject*) {
    store::RunStatement(*ADOQuery1, store::kFullListing);
    ApplyGridColumnLayout();
    const QString count = QString::number(ADOQuery1->RecordCount());
    StatusPanel(0)->setText("共" + count + "条信息");
    StatusPanel(1)->setText("当前软件版本:" + Edit_SoftVer->text() + " 数据库版本:" + count);
}

void TForm1::ApplyGridColumnLayout() {
    DBGrid1->setColumnHidden(0, true);
    DBGrid1->setColumnHidden(2, true);
    DBGrid1->setColumnWidth(1, 300);
    FollowCurrentRow(ADOQuery1->Active() ? ADOQuery1->CurrentRow() : -1);
}

void TForm1::FollowCurrentRow(int row) {
    if (row < 0) return;
    QModelIndex current = DBGrid1->currentIndex();
    int column =
        current.isValid() && !DBGrid1->isColumnHidden(current.column()) ? current.column() : -1;
    for (int c = 0; column < 0 && c < DataSource1->columnCount(); ++c)
        if (!DBGrid1->isColumnHidden(c)) column = c;
    if (column < 0) return;
    const QModelIndex index = DataSource1->index(row, column);
    if (DBGrid1->currentIndex() != index)
        DBGrid1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    DBGrid1->scrollTo(index);
}

void TForm1::InstallWheelStep() {
    OldGridWnd = [](QObject*, QEvent*) { return false; }; // the grid's own handling
    DBGrid1->installEventFilter(this);
    for (QWidget* child : DBGrid1->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool TForm1::NewGridWnd(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
        // Only the vertical wheel steps; a sideways wheel or swipe gets the grid's own
        // handling.
        if (delta.y() != 0 || delta.x() == 0) {
            ADOQuery1->MoveBy(delta.y() < 0 ? 1 : -1);
            return true;
        }
    }
    return OldGridWnd(watched, event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Installed on the grid and its children by the wheel step only.
    if (event->type() == QEvent::Wheel) {
        bool consumed = true; // a failed step has handled the message too
        platform::RunHandler([&] { consumed = NewGridWnd(watched, event); });
        return consumed;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Title search ----

void TForm1::Button_SearchClick(QObject*) {
    if (searchkeyword->text().isEmpty()) {
        platform::ShowMessage("请输入搜索关键词！");
        return;
    }
    store::RunTitleSearch(*ADOQuery1, searchkeyword->text());
    StatusPanel(0)->setText("关于" + searchkeyword->text() + "的信息,共搜索到" +
                            QString::number(ADOQuery1->RecordCount()) + "条");
    if (ADOQuery1->Eof()) {
        platform::ShowMessage("对不起没有找到相关信息！请重新输入关键词");
        store::RunStatement(*ADOQuery1, store::kStartupListing);
    }
    ApplyGridColumnLayout();
}

void TForm1::searchkeywordClick(QObject*) {
    searchkeyword->clear();
}

void TForm1::searchkeywordDblClick(QObject*) {
    searchkeyword->clear();
}

void TForm1::searchkeywordChange(QObject*) {
    Button_Search->setDefault(true);
}

// ---- Outbound links ----

void TForm1::Button_WebClick(QObject*) {
    platform::OpenAddress(kSiblingSite + Edit_SoftVer->text());
}

void TForm1::Button_UpdataClick(QObject*) {
    platform::ShowMessage("请在官方首页自行查找软件信息接口.");
    platform::OpenAddress(kHomePage + Edit_SoftVer->text());
}

void TForm1::Label3Click(QObject*) {
    platform::OpenAddress(kHomePage + Edit_SoftVer->text());
}

void TForm1::Label9Click(QObject*) {
    platform::OpenAddress(kSiblingSite + Edit_SoftVer->text());
}

// ---- The article page ----

QString TForm1::PageFolder() {
    const QString folder = platform::ProgramDirectory();
    return folder.isEmpty() ? QString() : folder + "/Temp";
}

QString TForm1::PagePath(const QString& identifier) {
    const QString folder = PageFolder();
    return folder.isEmpty() ? QString() : folder + "/" + identifier + ".htm";
}

void TForm1::DBGrid1CellClick(int) {
    const QString body = store::ArticleBody(ADOQuery1->FieldText(2), store::ArticleKeyString());
    const QString identifier = ADOQuery1->FieldText(0);
    const QString title = ADOQuery1->FieldText(1);
    // Failing to write the page costs only the view: nothing is reported.
    store::WritePage(PageFolder(), PagePath(identifier),
                     store::PageBytes(store::PageLines(title, body)));

    const QString path = PagePath(identifier);
    if (platform::IsRegularFile(path)) WebBrowser1->Navigate(path);

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    WebBrowser1->setFocus();
    QGuiApplication::restoreOverrideCursor();
}
