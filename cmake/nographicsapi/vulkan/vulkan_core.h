// Found first on the include path of the sweep's core, which includes no graphics API's header.
#error "the sweep's core includes no graphics API: this belongs in a backend"
