<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>InstallerWindow</name>
    <message>
        <source>Waiting for Orlumo Depot to quit...</source>
        <translation>Warten, bis Orlumo Depot beendet ist...</translation>
    </message>
    <message>
        <source>Waiting for an earlier installation to end...</source>
        <translation>Warten, bis eine frühere Installation endet...</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>Installation läuft...</translation>
    </message>
    <message>
        <source>Downloading installer...</source>
        <translation>Installationsprogramm wird geladen...</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Download läuft...</translation>
    </message>
    <message>
        <source>Orlumo Depot</source>
        <translation>Orlumo Depot</translation>
    </message>
    <message>
        <source>The Orlumo Depot logo</source>
        <translation>Das Logo von Orlumo Depot</translation>
    </message>
    <message>
        <source>What the installer is doing</source>
        <translation>Was das Installationsprogramm gerade tut</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Download-Fortschritt</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stops the download and closes the installer</source>
        <translation>Bricht den Download ab und schließt das Installationsprogramm</translation>
    </message>
    <message>
        <source>Installing</source>
        <translation>Installation läuft</translation>
    </message>
    <message>
        <source>%1 downloaded</source>
        <translation>%1 geladen</translation>
    </message>
    <message>
        <source>%1 of %2 downloaded</source>
        <translation>%1 von %2 geladen</translation>
    </message>
    <message>
        <source>Starting the download</source>
        <translation>Download wird gestartet</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Orlumo Depot is running and has to be closed before it can be updated.

Quit Orlumo Depot, then click %1.</source>
        <translation>Orlumo Depot läuft und muss geschlossen werden, bevor es aktualisiert werden kann.

Beenden Sie Orlumo Depot und klicken Sie dann auf %1.</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>ERNEUT VERSUCHEN</translation>
    </message>
    <message>
        <source>Checks again whether Orlumo Depot has quit</source>
        <translation>Prüft erneut, ob Orlumo Depot beendet ist</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ABBRECHEN</translation>
    </message>
    <message>
        <source>Leaves Orlumo Depot open and closes the installer without updating</source>
        <translation>Lässt Orlumo Depot geöffnet und schließt das Installationsprogramm ohne Aktualisierung</translation>
    </message>
    <message>
        <source>Orlumo Depot was not updated, because it stays open to finish a download.

Run the Orlumo Depot Launcher again when the download is complete.</source>
        <translation>Orlumo Depot wurde nicht aktualisiert, weil es geöffnet bleibt, um einen Download abzuschließen.

Starten Sie den Orlumo Depot Launcher erneut, wenn der Download abgeschlossen ist.</translation>
    </message>
    <message>
        <source>Unexpected server response.
Please contact %1.</source>
        <translation>Unerwartete Antwort des Servers.
Bitte wenden Sie sich an %1.</translation>
    </message>
    <message>
        <source>Failed to download the installer package.

%1</source>
        <translation>Das Installationspaket konnte nicht geladen werden.

%1</translation>
    </message>
    <message>
        <source>This version of %2 (v%1) is installed already.

Would you like to re-install it?</source>
        <translation>Diese Version von %2 (v%1) ist bereits installiert.

Möchten Sie sie erneut installieren?</translation>
    </message>
    <message>
        <source>A newer version of %2 (v%1) is installed already.

Please uninstall it first and then launch this installer again.

Click &quot;%3&quot; button to install over the existing version (not safe).</source>
        <translation>Eine neuere Version von %2 (v%1) ist bereits installiert.

Bitte deinstallieren Sie sie zuerst und starten Sie dieses Installationsprogramm dann erneut.

Klicken Sie auf „%3“, um über die vorhandene Version zu installieren (nicht sicher).</translation>
    </message>
    <message>
        <source>Force</source>
        <translation>Erzwingen</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>JA</translation>
    </message>
    <message>
        <source>FORCE</source>
        <translation>ERZWINGEN</translation>
    </message>
    <message>
        <source>Installs this version again</source>
        <translation>Installiert diese Version erneut</translation>
    </message>
    <message>
        <source>Installs this version over the newer one, which is not safe</source>
        <translation>Installiert diese Version über die neuere, was nicht sicher ist</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NEIN</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>SCHLIESSEN</translation>
    </message>
    <message>
        <source>Keeps the installed copy and closes the installer</source>
        <translation>Behält die installierte Kopie und schließt das Installationsprogramm</translation>
    </message>
    <message>
        <source>Keeps the newer version and closes the installer</source>
        <translation>Behält die neuere Version und schließt das Installationsprogramm</translation>
    </message>
    <message>
        <source>Closes this message and the installer</source>
        <translation>Schließt diese Meldung und das Installationsprogramm</translation>
    </message>
    <message>
        <source>Please click here to contact Orlumo support.</source>
        <translation>Klicken Sie hier, um den Orlumo-Support zu kontaktieren.</translation>
    </message>
    <message>
        <source>Unexpected error.&lt;br&gt;%1</source>
        <translation>Unerwarteter Fehler.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected server response.&lt;br&gt;%1</source>
        <translation>Unerwartete Antwort des Servers.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected error. The URL is empty</source>
        <translation>Unerwarteter Fehler. Die URL ist leer</translation>
    </message>
    <message>
        <source>Unexpected error. %1 is neither HTTPS nor plain HTTP with a SHA-256 checksum.</source>
        <translation>Unerwarteter Fehler. %1 ist weder HTTPS noch einfaches HTTP mit SHA-256-Prüfsumme.</translation>
    </message>
    <message>
        <source>Unknown network error occurred (%1).</source>
        <translation>Ein unbekannter Netzwerkfehler ist aufgetreten (%1).</translation>
    </message>
    <message>
        <source>The response of %1 is too large.</source>
        <translation>Die Antwort von %1 ist zu groß.</translation>
    </message>
    <message>
        <source>Download was cancelled.</source>
        <translation>Der Download wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Failed to create %1 (%2).</source>
        <translation>%1 konnte nicht erstellt werden (%2).</translation>
    </message>
    <message>
        <source>I/O failure, %1 (%2)</source>
        <translation>Ein-/Ausgabefehler, %1 (%2)</translation>
    </message>
    <message>
        <source>No internet connection.</source>
        <translation>Keine Internetverbindung.</translation>
    </message>
    <message>
        <source>The downloaded file is corrupted. Re-downloading.</source>
        <translation>Die geladene Datei ist beschädigt. Sie wird erneut geladen.</translation>
    </message>
    <message>
        <source>%1 is not available, please try again later.</source>
        <translation>%1 ist nicht erreichbar. Bitte versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>The proxy server %1 asks for a user name and password, which the launcher cannot give. Please ask your network administrator to let the launcher through, or use a network without this proxy.</source>
        <translation>Der Proxyserver %1 verlangt einen Benutzernamen und ein Passwort, die der Launcher nicht angeben kann. Bitten Sie Ihren Netzwerkadministrator, den Launcher durchzulassen, oder verwenden Sie ein Netzwerk ohne diesen Proxy.</translation>
    </message>
    <message>
        <source>Network error.
Please try again later.</source>
        <translation>Netzwerkfehler.
Bitte versuchen Sie es später erneut.</translation>
    </message>
    <message>
        <source>Unexpected error. %1</source>
        <translation>Unerwarteter Fehler. %1</translation>
    </message>
    <message>
        <source>Unexpected error, %1</source>
        <translation>Unerwarteter Fehler, %1</translation>
    </message>
    <message>
        <source>The installer package changed on disk after it was verified, so nothing was installed.</source>
        <translation>Das Installationspaket hat sich nach der Prüfung auf dem Datenträger geändert, daher wurde nichts installiert.</translation>
    </message>
    <message>
        <source>The installer package is not signed with the expected Developer ID Installer certificate, so nothing was installed.</source>
        <translation>Das Installationspaket ist nicht mit dem erwarteten Developer ID Installer-Zertifikat signiert, daher wurde nichts installiert.</translation>
    </message>
    <message>
        <source>The installer package at %1 comes over an unencrypted connection without a checksum, so it cannot be verified.</source>
        <translation>Das Installationspaket unter %1 kommt über eine unverschlüsselte Verbindung ohne Prüfsumme und kann daher nicht geprüft werden.</translation>
    </message>
    <message>
        <source>Unsupported installer detected.</source>
        <translation>Nicht unterstütztes Installationsprogramm erkannt.</translation>
    </message>
    <message>
        <source>The installer package is a folder (a bundle-style package), which cannot be checked before it is installed, so it was not installed.</source>
        <translation>Das Installationspaket ist ein Ordner (ein Paket im Bundle-Format), der vor der Installation nicht geprüft werden kann, daher wurde es nicht installiert.</translation>
    </message>
    <message>
        <source>The administrator password is required to do this.</source>
        <translation>Dafür ist das Administratorpasswort erforderlich.</translation>
    </message>
    <message>
        <source>Installation failed (error %1).&lt;br&gt;%2</source>
        <translation>Die Installation ist fehlgeschlagen (Fehler %1).&lt;br&gt;%2</translation>
    </message>
    <message>
        <source>Installation failed.&lt;br&gt;%1</source>
        <translation>Die Installation ist fehlgeschlagen.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Uninstallation failed.&lt;br&gt;%1</source>
        <translation>Die Deinstallation ist fehlgeschlagen.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to open the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>Das Installationspaket konnte nicht geöffnet werden.&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to unpack the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>Das Installationspaket konnte nicht entpackt werden.&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>There is not enough free space on %1 to install Orlumo Depot: it needs %2 and %3 is free. Free some space, then run the Orlumo Depot Launcher again.</source>
        <translation>Auf %1 ist nicht genug Speicherplatz frei, um Orlumo Depot zu installieren: Benötigt werden %2, frei sind %3. Geben Sie Speicherplatz frei und starten Sie den Orlumo Depot Launcher dann erneut.</translation>
    </message>
    <message>
        <source>Unexpected error. %1 points to this computer, so it was not downloaded.</source>
        <translation>Unerwarteter Fehler. %1 verweist auf diesen Computer und wurde daher nicht geladen.</translation>
    </message>
    <message>
        <source>The installer package was not found in the verified download, so nothing was installed.</source>
        <translation>Das Installationspaket wurde im geprüften Download nicht gefunden, daher wurde nichts installiert.</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>Keine normale Datei</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>Kein Speicherplatz mehr auf dem Gerät</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>Speicherkontingent überschritten</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>Vorgang nicht zulässig</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>Schreibgeschütztes Dateisystem</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>Datei oder Ordner nicht gefunden</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Ein-/Ausgabefehler</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>Zu viele Ebenen symbolischer Links</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>Gerät oder Adresse nicht vorhanden</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>Ist ein Ordner</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>Kein Ordner</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>Datei existiert bereits</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>Datei zu groß</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>Dateiname zu lang</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Zu viele geöffnete Dateien</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>Speicher kann nicht zugewiesen werden</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>Gerät oder Ressource belegt</translation>
    </message>
    <message>
        <source>The extraction was cancelled.</source>
        <translation>Das Entpacken wurde abgebrochen.</translation>
    </message>
    <message>
        <source>I/O error (%1)</source>
        <translation>Ein-/Ausgabefehler (%1)</translation>
    </message>
    <message>
        <source>The directory %1 is not accessible.</source>
        <translation>Auf den Ordner %1 kann nicht zugegriffen werden.</translation>
    </message>
    <message>
        <source>The archive has more than %1 entries.</source>
        <translation>Das Archiv enthält mehr als %1 Einträge.</translation>
    </message>
    <message>
        <source>Error code 1.</source>
        <translation>Fehlercode 1.</translation>
    </message>
    <message>
        <source>Error code 2.</source>
        <translation>Fehlercode 2.</translation>
    </message>
    <message>
        <source>Error code 3 (%1).</source>
        <translation>Fehlercode 3 (%1).</translation>
    </message>
    <message>
        <source>Error code 4 (%1).</source>
        <translation>Fehlercode 4 (%1).</translation>
    </message>
    <message>
        <source>Error code 5 (%1).</source>
        <translation>Fehlercode 5 (%1).</translation>
    </message>
    <message>
        <source>Error code 6.</source>
        <translation>Fehlercode 6.</translation>
    </message>
    <message>
        <source>Error code 7 (%1)</source>
        <translation>Fehlercode 7 (%1)</translation>
    </message>
    <message>
        <source>Failed to download the installer package.&lt;br&gt;&lt;br&gt;Unrecognized contents.</source>
        <translation>Das Installationspaket konnte nicht geladen werden.&lt;br&gt;&lt;br&gt;Unbekannter Inhalt.</translation>
    </message>
    <message>
        <source>Installation failed: the system&apos;s scripting service did not run the installer.&lt;br&gt;%1</source>
        <translation>Die Installation ist fehlgeschlagen: Der Skriptdienst des Systems hat das Installationsprogramm nicht ausgeführt.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>An earlier installation of Orlumo Depot is still running. Wait until it has ended, then run the Orlumo Depot Launcher again.</source>
        <translation>Eine frühere Installation von Orlumo Depot läuft noch. Warten Sie, bis sie beendet ist, und starten Sie den Orlumo Depot Launcher dann erneut.</translation>
    </message>
    <message>
        <source>Unexpected error, timed out mounting %1</source>
        <translation>Unerwarteter Fehler, Zeitüberschreitung beim Aktivieren von %1</translation>
    </message>
    <message>
        <source>Unexpected error, couldn&apos;t mount %1</source>
        <translation>Unerwarteter Fehler, %1 konnte nicht aktiviert werden</translation>
    </message>
    <message>
        <source>The installer file is corrupted %1</source>
        <translation>Die Installationsdatei ist beschädigt: %1</translation>
    </message>
    <message>
        <source>The installer file has unsupported format %1</source>
        <translation>Die Installationsdatei hat ein nicht unterstütztes Format: %1</translation>
    </message>
</context>
</TS>
