// Entry point of Tarnix.
#include <windows.h>

#include "app/form1_win.h"
#include "rt/application_win.h"
#include "rt/exception.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    TApplication app;
    try {
        app.Initialize();
        app.SetTitle("Morvane(R) Tarnix V1");
        app.CreateForm<TForm1>();
        app.Run();
    } catch (const Exception& e) {
        app.ShowException(e);
    } catch (const std::exception& e) {
        app.ShowException(Exception(e.what()));
    }
    return 0;
}
