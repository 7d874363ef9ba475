# Reads the target graph CMake itself draws (--graphviz) for a fresh
# configure of the source tree and fails when a layer below the window links
# Qt Widgets, directly or through another library.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P check_layering.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}" -DQUILLANE_TESTS=OFF --graphviz=graph.dot
    WORKING_DIRECTORY "${WORK_DIR}"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure for the graph failed: ${errors}")
endif()
foreach(layer q_core q_app q_cli)
    set(graph "${WORK_DIR}/graph.dot.${layer}")
    if(NOT EXISTS "${graph}")
        message(FATAL_ERROR "no graph for ${layer}: is the library still called so?")
    endif()
    file(READ "${graph}" text)
    if(text MATCHES "Qt5::Widgets|q_gui")
        message(FATAL_ERROR "${layer} links the widgets:\n${text}")
    endif()
    message(STATUS "${layer}: no widgets")
endforeach()
# The graph of the window's library must show Widgets, or the check above
# proves nothing.
file(READ "${WORK_DIR}/graph.dot.q_gui" text)
if(NOT text MATCHES "Qt5::Widgets")
    message(FATAL_ERROR "the graph of q_gui shows no Qt5::Widgets: the check reads the wrong graph")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
