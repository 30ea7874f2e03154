# Downloads: a server's reply read by the response reader, through the text
# conversion, and the same bytes taken as an address.
opal_fuzz(http_response_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/http_response_fuzz.cpp opal_http_protocol)
