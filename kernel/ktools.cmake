# Pass-through SQL runs on unixODBC; QR images come from libqrencode.
target_link_libraries(${target} PUBLIC quelvo_odbc quelvo_qr)
