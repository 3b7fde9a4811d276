#pragma once
// The one place where the screens meet the main window: registrations and the long-lived windows.

class TForm1;

// Binds every menu entry and button to its screen or action. Called once, before TForm1::start().
void registerScreens(TForm1& main);
// Creates the windows that live for the whole run, hidden, after a successful login.
void createLongLivedWindows(TForm1& main);
