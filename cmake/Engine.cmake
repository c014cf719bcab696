# The engine: platform layer, page reader and working-database/export code.
# Qt Core and SQLite only - never Qt Widgets, so it runs headless in tests and benchmarks.
file(GLOB PSV_ENGINE_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/platform/*.cpp
    ${CMAKE_SOURCE_DIR}/reader/*.cpp
    ${CMAKE_SOURCE_DIR}/export/*.cpp)
file(GLOB PSV_ENGINE_HEADERS CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/platform/*.h
    ${CMAKE_SOURCE_DIR}/reader/*.h
    ${CMAKE_SOURCE_DIR}/export/*.h)

add_library(engine STATIC ${PSV_ENGINE_SOURCES} ${PSV_ENGINE_HEADERS})
target_include_directories(engine PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(engine PUBLIC Qt6::Core SQLite::SQLite3 ${CMAKE_DL_LIBS})
target_compile_options(engine PRIVATE ${PSV_WARNINGS})
target_compile_definitions(engine PUBLIC QT_NO_KEYWORDS)
