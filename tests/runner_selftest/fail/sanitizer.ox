# fake printerr: ==4242==ERROR: AddressSanitizer: heap-use-after-free
# reason: stderr holds a sanitizer report
