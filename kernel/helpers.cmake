# The period routines and directory listings write into the class library's
# array objects; files, printing and conversions go through the platform's
# shell, printer and word processor.
target_link_libraries(${target} PUBLIC quelvo_data003 quelvo_shell quelvo_office quelvo_print)
