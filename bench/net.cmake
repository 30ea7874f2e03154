# Downloads: a reply read through the response reader, and PR_TEXT of a
# large document (the EUC-JP conversion and the line join).
opal_bench(net_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/net_bench.cpp LIBS opal_http_protocol)
