# Key material of the demo depot, made once per build folder with the openssl tool:
# a CA with a server certificate for 127.0.0.1 / localhost, and the catalogue signing key.

find_program(OPENSSL_EXECUTABLE openssl REQUIRED)
file(MAKE_DIRECTORY "${ORLUMO_DEMO_DIR}")

function(orlumo_openssl)
  execute_process(COMMAND ${OPENSSL_EXECUTABLE} ${ARGN}
                  WORKING_DIRECTORY "${ORLUMO_DEMO_DIR}"
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "openssl ${ARGN} failed: ${err}")
  endif()
endfunction()

if(NOT EXISTS "${ORLUMO_DEMO_DIR}/ca.pem")
  orlumo_openssl(req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Orlumo Demo Depot CA"
                 -keyout ca.key -out ca.pem)
endif()
if(NOT EXISTS "${ORLUMO_DEMO_DIR}/server.pem")
  file(WRITE "${ORLUMO_DEMO_DIR}/server.ext"
       "basicConstraints=CA:FALSE\nsubjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
  orlumo_openssl(req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr)
  orlumo_openssl(x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650
                 -extfile server.ext -out server.pem)
endif()
if(NOT EXISTS "${ORLUMO_DEMO_DIR}/catalog_public.pem")
  orlumo_openssl(genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out catalog_private.pem)
  orlumo_openssl(pkey -in catalog_private.pem -pubout -out catalog_public.pem)
endif()
