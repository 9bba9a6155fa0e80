<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>InstallerWindow</name>
    <message>
        <source>Waiting for Orlumo Depot to quit...</source>
        <translation>Esperando a que se cierre Orlumo Depot...</translation>
    </message>
    <message>
        <source>Waiting for an earlier installation to end...</source>
        <translation>Esperando a que termine una instalación anterior...</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>Instalando...</translation>
    </message>
    <message>
        <source>Downloading installer...</source>
        <translation>Descargando el instalador...</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>CANCELAR</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Descargando...</translation>
    </message>
    <message>
        <source>Orlumo Depot</source>
        <translation>Orlumo Depot</translation>
    </message>
    <message>
        <source>The Orlumo Depot logo</source>
        <translation>El logotipo de Orlumo Depot</translation>
    </message>
    <message>
        <source>What the installer is doing</source>
        <translation>Lo que está haciendo el instalador</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Progreso de la descarga</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Stops the download and closes the installer</source>
        <translation>Detiene la descarga y cierra el instalador</translation>
    </message>
    <message>
        <source>Installing</source>
        <translation>Instalando</translation>
    </message>
    <message>
        <source>%1 downloaded</source>
        <translation>%1 descargados</translation>
    </message>
    <message>
        <source>%1 of %2 downloaded</source>
        <translation>%1 de %2 descargados</translation>
    </message>
    <message>
        <source>Starting the download</source>
        <translation>Iniciando la descarga</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Orlumo Depot is running and has to be closed before it can be updated.

Quit Orlumo Depot, then click %1.</source>
        <translation>Orlumo Depot se está ejecutando y debe cerrarse antes de poder actualizarse.

Salga de Orlumo Depot y haga clic en %1.</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>REINTENTAR</translation>
    </message>
    <message>
        <source>Checks again whether Orlumo Depot has quit</source>
        <translation>Vuelve a comprobar si Orlumo Depot se ha cerrado</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>CANCELAR</translation>
    </message>
    <message>
        <source>Leaves Orlumo Depot open and closes the installer without updating</source>
        <translation>Deja Orlumo Depot abierto y cierra el instalador sin actualizar</translation>
    </message>
    <message>
        <source>Orlumo Depot was not updated, because it stays open to finish a download.

Run the Orlumo Depot Launcher again when the download is complete.</source>
        <translation>Orlumo Depot no se ha actualizado porque permanece abierto para terminar una descarga.

Vuelva a ejecutar Orlumo Depot Launcher cuando la descarga haya terminado.</translation>
    </message>
    <message>
        <source>Unexpected server response.
Please contact %1.</source>
        <translation>Respuesta inesperada del servidor.
Póngase en contacto con %1.</translation>
    </message>
    <message>
        <source>Failed to download the installer package.

%1</source>
        <translation>No se ha podido descargar el paquete de instalación.

%1</translation>
    </message>
    <message>
        <source>This version of %2 (v%1) is installed already.

Would you like to re-install it?</source>
        <translation>Esta versión de %2 (v%1) ya está instalada.

¿Desea volver a instalarla?</translation>
    </message>
    <message>
        <source>A newer version of %2 (v%1) is installed already.

Please uninstall it first and then launch this installer again.

Click &quot;%3&quot; button to install over the existing version (not safe).</source>
        <translation>Ya hay instalada una versión más reciente de %2 (v%1).

Desinstálela primero y vuelva a iniciar este instalador.

Haga clic en el botón «%3» para instalar sobre la versión existente (no es seguro).</translation>
    </message>
    <message>
        <source>Force</source>
        <translation>Forzar</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>SÍ</translation>
    </message>
    <message>
        <source>FORCE</source>
        <translation>FORZAR</translation>
    </message>
    <message>
        <source>Installs this version again</source>
        <translation>Vuelve a instalar esta versión</translation>
    </message>
    <message>
        <source>Installs this version over the newer one, which is not safe</source>
        <translation>Instala esta versión sobre la más reciente, lo que no es seguro</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NO</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>CERRAR</translation>
    </message>
    <message>
        <source>Keeps the installed copy and closes the installer</source>
        <translation>Conserva la copia instalada y cierra el instalador</translation>
    </message>
    <message>
        <source>Keeps the newer version and closes the installer</source>
        <translation>Conserva la versión más reciente y cierra el instalador</translation>
    </message>
    <message>
        <source>Closes this message and the installer</source>
        <translation>Cierra este mensaje y el instalador</translation>
    </message>
    <message>
        <source>Please click here to contact Orlumo support.</source>
        <translation>Haga clic aquí para ponerse en contacto con el soporte de Orlumo.</translation>
    </message>
    <message>
        <source>Unexpected error.&lt;br&gt;%1</source>
        <translation>Error inesperado.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected server response.&lt;br&gt;%1</source>
        <translation>Respuesta inesperada del servidor.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected error. The URL is empty</source>
        <translation>Error inesperado. La URL está vacía</translation>
    </message>
    <message>
        <source>Unexpected error. %1 is neither HTTPS nor plain HTTP with a SHA-256 checksum.</source>
        <translation>Error inesperado. %1 no es HTTPS ni HTTP simple con una suma de comprobación SHA-256.</translation>
    </message>
    <message>
        <source>Unknown network error occurred (%1).</source>
        <translation>Se ha producido un error de red desconocido (%1).</translation>
    </message>
    <message>
        <source>The response of %1 is too large.</source>
        <translation>La respuesta de %1 es demasiado grande.</translation>
    </message>
    <message>
        <source>Download was cancelled.</source>
        <translation>Se ha cancelado la descarga.</translation>
    </message>
    <message>
        <source>Failed to create %1 (%2).</source>
        <translation>No se ha podido crear %1 (%2).</translation>
    </message>
    <message>
        <source>I/O failure, %1 (%2)</source>
        <translation>Error de E/S, %1 (%2)</translation>
    </message>
    <message>
        <source>No internet connection.</source>
        <translation>No hay conexión a Internet.</translation>
    </message>
    <message>
        <source>The downloaded file is corrupted. Re-downloading.</source>
        <translation>El archivo descargado está dañado. Descargándolo de nuevo.</translation>
    </message>
    <message>
        <source>%1 is not available, please try again later.</source>
        <translation>%1 no está disponible. Vuelva a intentarlo más tarde.</translation>
    </message>
    <message>
        <source>The proxy server %1 asks for a user name and password, which the launcher cannot give. Please ask your network administrator to let the launcher through, or use a network without this proxy.</source>
        <translation>El servidor proxy %1 solicita un nombre de usuario y una contraseña que el lanzador no puede proporcionar. Pida a su administrador de red que permita el paso del lanzador o use una red sin este proxy.</translation>
    </message>
    <message>
        <source>Network error.
Please try again later.</source>
        <translation>Error de red.
Vuelva a intentarlo más tarde.</translation>
    </message>
    <message>
        <source>Unexpected error. %1</source>
        <translation>Error inesperado. %1</translation>
    </message>
    <message>
        <source>Unexpected error, %1</source>
        <translation>Error inesperado, %1</translation>
    </message>
    <message>
        <source>The installer package changed on disk after it was verified, so nothing was installed.</source>
        <translation>El paquete de instalación cambió en el disco después de verificarse, por lo que no se ha instalado nada.</translation>
    </message>
    <message>
        <source>The installer package is not signed with the expected Developer ID Installer certificate, so nothing was installed.</source>
        <translation>El paquete de instalación no está firmado con el certificado Developer ID Installer esperado, por lo que no se ha instalado nada.</translation>
    </message>
    <message>
        <source>The installer package at %1 comes over an unencrypted connection without a checksum, so it cannot be verified.</source>
        <translation>El paquete de instalación de %1 llega por una conexión sin cifrar y sin suma de comprobación, por lo que no se puede verificar.</translation>
    </message>
    <message>
        <source>Unsupported installer detected.</source>
        <translation>Se ha detectado un instalador no compatible.</translation>
    </message>
    <message>
        <source>The installer package is a folder (a bundle-style package), which cannot be checked before it is installed, so it was not installed.</source>
        <translation>El paquete de instalación es una carpeta (un paquete de tipo bundle) que no se puede comprobar antes de instalarlo, por lo que no se ha instalado.</translation>
    </message>
    <message>
        <source>The administrator password is required to do this.</source>
        <translation>Se necesita la contraseña de administrador para hacerlo.</translation>
    </message>
    <message>
        <source>Installation failed (error %1).&lt;br&gt;%2</source>
        <translation>La instalación ha fallado (error %1).&lt;br&gt;%2</translation>
    </message>
    <message>
        <source>Installation failed.&lt;br&gt;%1</source>
        <translation>La instalación ha fallado.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Uninstallation failed.&lt;br&gt;%1</source>
        <translation>La desinstalación ha fallado.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to open the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>No se ha podido abrir el paquete de instalación.&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to unpack the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>No se ha podido descomprimir el paquete de instalación.&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>There is not enough free space on %1 to install Orlumo Depot: it needs %2 and %3 is free. Free some space, then run the Orlumo Depot Launcher again.</source>
        <translation>No hay suficiente espacio libre en %1 para instalar Orlumo Depot: se necesitan %2 y hay %3 libres. Libere espacio y vuelva a ejecutar Orlumo Depot Launcher.</translation>
    </message>
    <message>
        <source>Unexpected error. %1 points to this computer, so it was not downloaded.</source>
        <translation>Error inesperado. %1 apunta a este ordenador, por lo que no se ha descargado.</translation>
    </message>
    <message>
        <source>The installer package was not found in the verified download, so nothing was installed.</source>
        <translation>No se ha encontrado el paquete de instalación en la descarga verificada, por lo que no se ha instalado nada.</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>No es un archivo normal</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>No queda espacio en el dispositivo</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>Cuota de disco superada</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Permiso denegado</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>Operación no permitida</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>Sistema de archivos de solo lectura</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>No existe el archivo o la carpeta</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Error de entrada/salida</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>Demasiados niveles de enlaces simbólicos</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>No existe el dispositivo o la dirección</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>Es una carpeta</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>No es una carpeta</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>El archivo ya existe</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>Archivo demasiado grande</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>Nombre de archivo demasiado largo</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Demasiados archivos abiertos</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>No se puede asignar memoria</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>Dispositivo o recurso ocupado</translation>
    </message>
    <message>
        <source>The extraction was cancelled.</source>
        <translation>Se ha cancelado la extracción.</translation>
    </message>
    <message>
        <source>I/O error (%1)</source>
        <translation>Error de E/S (%1)</translation>
    </message>
    <message>
        <source>The directory %1 is not accessible.</source>
        <translation>No se puede acceder a la carpeta %1.</translation>
    </message>
    <message>
        <source>The archive has more than %1 entries.</source>
        <translation>El archivo comprimido tiene más de %1 entradas.</translation>
    </message>
    <message>
        <source>Error code 1.</source>
        <translation>Código de error 1.</translation>
    </message>
    <message>
        <source>Error code 2.</source>
        <translation>Código de error 2.</translation>
    </message>
    <message>
        <source>Error code 3 (%1).</source>
        <translation>Código de error 3 (%1).</translation>
    </message>
    <message>
        <source>Error code 4 (%1).</source>
        <translation>Código de error 4 (%1).</translation>
    </message>
    <message>
        <source>Error code 5 (%1).</source>
        <translation>Código de error 5 (%1).</translation>
    </message>
    <message>
        <source>Error code 6.</source>
        <translation>Código de error 6.</translation>
    </message>
    <message>
        <source>Error code 7 (%1)</source>
        <translation>Código de error 7 (%1)</translation>
    </message>
    <message>
        <source>Failed to download the installer package.&lt;br&gt;&lt;br&gt;Unrecognized contents.</source>
        <translation>No se ha podido descargar el paquete de instalación.&lt;br&gt;&lt;br&gt;Contenido no reconocido.</translation>
    </message>
    <message>
        <source>Installation failed: the system&apos;s scripting service did not run the installer.&lt;br&gt;%1</source>
        <translation>La instalación ha fallado: el servicio de scripts del sistema no ha ejecutado el instalador.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>An earlier installation of Orlumo Depot is still running. Wait until it has ended, then run the Orlumo Depot Launcher again.</source>
        <translation>Todavía se está ejecutando una instalación anterior de Orlumo Depot. Espere a que termine y vuelva a ejecutar Orlumo Depot Launcher.</translation>
    </message>
    <message>
        <source>Unexpected error, timed out mounting %1</source>
        <translation>Error inesperado, se agotó el tiempo al montar %1</translation>
    </message>
    <message>
        <source>Unexpected error, couldn&apos;t mount %1</source>
        <translation>Error inesperado, no se ha podido montar %1</translation>
    </message>
    <message>
        <source>The installer file is corrupted %1</source>
        <translation>El archivo de instalación está dañado: %1</translation>
    </message>
    <message>
        <source>The installer file has unsupported format %1</source>
        <translation>El archivo de instalación tiene un formato no compatible: %1</translation>
    </message>
</context>
</TS>
