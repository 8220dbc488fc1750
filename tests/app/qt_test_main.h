#pragma once

#include <QObject>

#include <functional>

/// Registers a Qt Test class of the app tests under its class name; qt_test_main.cpp runs it.
int RegisterQtTest(const char* name, std::function<QObject*()> make);

#define QUADREL_QT_TEST(Class) static const int registered##Class = RegisterQtTest(#Class, [] { return new Class; });
