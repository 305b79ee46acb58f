# wxWidgets through wx-config: wx::base (no GUI, wxUSE_GUI=0) and wx::gui.
find_program(WX_CONFIG NAMES wx-config wx-config-gtk3 REQUIRED)

function(_zv_wx_flags out_cflags out_libs)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags ${ARGN} OUTPUT_VARIABLE cf OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${WX_CONFIG} --libs ${ARGN} OUTPUT_VARIABLE lf OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(cf UNIX_COMMAND "${cf}")
  separate_arguments(lf UNIX_COMMAND "${lf}")
  set(${out_cflags} "${cf}" PARENT_SCOPE)
  set(${out_libs} "${lf}" PARENT_SCOPE)
endfunction()

_zv_wx_flags(WX_BASE_CFLAGS WX_BASE_LIBS base)
# wxUSE_GUI=0 is set per library (zv_library without GUI), not through the
# interface: a window library links the libraries below it and must still
# see the GUI headers.
list(REMOVE_ITEM WX_BASE_CFLAGS -DwxUSE_GUI=0)
add_library(wx_base INTERFACE)
target_compile_options(wx_base INTERFACE ${WX_BASE_CFLAGS})
target_link_libraries(wx_base INTERFACE ${WX_BASE_LIBS})
add_library(wx::base ALIAS wx_base)

_zv_wx_flags(WX_GUI_CFLAGS WX_GUI_LIBS std,html,adv,aui,propgrid,richtext,xrc,media,base)
add_library(wx_gui INTERFACE)
target_compile_options(wx_gui INTERFACE ${WX_GUI_CFLAGS})
target_link_libraries(wx_gui INTERFACE ${WX_GUI_LIBS})
add_library(wx::gui ALIAS wx_gui)
