# The repair loop walks the kernel's work cursor and posts through the
# stock-posting procedures (which stand on this library's frame).
target_link_libraries(${target} PUBLIC quelvo_kernel quelvo_posting)
