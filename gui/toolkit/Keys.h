// Object-data keys shared by the windows and dialogs of every program: the
// names under which widgets, companions and small values hang on a GObject.
#pragma once

namespace vek::keys {

// Main window and its parts.
inline constexpr const char* MainWindow = "mainwindow";
inline constexpr const char* MainWin = "mainwin";
inline constexpr const char* VBox = "vbox";
inline constexpr const char* UiManager = "ui-manager";
inline constexpr const char* MenuBar = "menubar";
inline constexpr const char* Toolbar = "toolbar";
inline constexpr const char* ActionGroup = "action_group";
inline constexpr const char* BoxScr = "box_scr";
inline constexpr const char* DABox = "DAbox";
inline constexpr const char* AreaGrafica = "areagrafica";
inline constexpr const char* HBoxSotto = "hboxsotto";
inline constexpr const char* EBox = "ebox";
inline constexpr const char* Smiley = "smiley";
inline constexpr const char* StatusBar = "statusbar";
inline constexpr const char* ProgressBar = "progressbar";
inline constexpr const char* CloseBox = "close_box";
inline constexpr const char* Tb = "tb";
inline constexpr const char* HBox = "hbox";
inline constexpr const char* Struct = "struct";
inline constexpr const char* DefCursor = "def_cursor";

// Drawing targets.
inline constexpr const char* Offscreen = "offscreen";
inline constexpr const char* Context = "context";
inline constexpr const char* WidthP = "wP";
inline constexpr const char* HeightP = "hP";
inline constexpr const char* CurrentPixmap = "currentPixmap";
inline constexpr const char* CurrentWindow = "currentWindow";
inline constexpr const char* CurrentContext = "currentContext";
inline constexpr const char* View = "view";
inline constexpr const char* Viewer = "viewer";
inline constexpr const char* HandlerExpose = "hnd_expose";
inline constexpr const char* NReg = "nreg";

// Message area.
inline constexpr const char* AreaMessaggi = "area_messaggi";
inline constexpr const char* Paned2 = "paned2";
inline constexpr const char* AreaTesto = "area_testo";
inline constexpr const char* AreaGrafica2 = "area_grafica2";
inline constexpr const char* Messaggi = "messaggi"; // followed by 1..12
inline constexpr const char* Markup = "markup";

// Companions of a widget.
inline constexpr const char* Label = "label";
inline constexpr const char* Frame = "frame";
inline constexpr const char* ScrollWin = "scrollwin";
inline constexpr const char* Box = "box";
inline constexpr const char* Entry = "entry";
inline constexpr const char* Parent = "parent";
inline constexpr const char* Align = "align";
inline constexpr const char* Spin = "spin";
inline constexpr const char* Browse = "browse";
inline constexpr const char* Handler = "hnd";
inline constexpr const char* Path = "path";
inline constexpr const char* Icon1 = "icon1";
inline constexpr const char* Icon2 = "icon2";
inline constexpr const char* GladeParentKey = "GladeParentKey";

// Viewer.
inline constexpr const char* GlWindow = "glwindow";
inline constexpr const char* WhichModel = "whichModel";

} // namespace vek::keys
