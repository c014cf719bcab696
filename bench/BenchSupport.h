#pragma once
// What every benchmark does alike: timing, medians, a private work folder, and opening a
// database the way the viewer does.
#include <QString>

#include <functional>
#include <vector>

class CorvanaSQLiteParser;

// The yield callback of a benchmark: never stops.
bool NeverStop(int, void*);
double Median(std::vector<double> v);
double TimeSeconds(const std::function<void()>& work);
// The program folder and a private temp root inside work; message boxes go to standard error.
void UsePrivateFolders(const QString& work);
// Opens the database through the engine's own Open, with a yield callback that never stops.
bool Open(CorvanaSQLiteParser& engine, const QString& path);
