<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>InstallerWindow</name>
    <message>
        <source>Waiting for Orlumo Depot to quit...</source>
        <translation>In attesa della chiusura di Orlumo Depot...</translation>
    </message>
    <message>
        <source>Waiting for an earlier installation to end...</source>
        <translation>In attesa della fine di un’installazione precedente...</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>Installazione in corso...</translation>
    </message>
    <message>
        <source>Downloading installer...</source>
        <translation>Download del programma di installazione...</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULLA</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Download in corso...</translation>
    </message>
    <message>
        <source>Orlumo Depot</source>
        <translation>Orlumo Depot</translation>
    </message>
    <message>
        <source>The Orlumo Depot logo</source>
        <translation>Il logo di Orlumo Depot</translation>
    </message>
    <message>
        <source>What the installer is doing</source>
        <translation>Cosa sta facendo il programma di installazione</translation>
    </message>
    <message>
        <source>Download progress</source>
        <translation>Avanzamento del download</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>Stops the download and closes the installer</source>
        <translation>Interrompe il download e chiude il programma di installazione</translation>
    </message>
    <message>
        <source>Installing</source>
        <translation>Installazione in corso</translation>
    </message>
    <message>
        <source>%1 downloaded</source>
        <translation>%1 scaricati</translation>
    </message>
    <message>
        <source>%1 of %2 downloaded</source>
        <translation>%1 di %2 scaricati</translation>
    </message>
    <message>
        <source>Starting the download</source>
        <translation>Avvio del download</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Orlumo Depot is running and has to be closed before it can be updated.

Quit Orlumo Depot, then click %1.</source>
        <translation>Orlumo Depot è in esecuzione e deve essere chiuso prima di poter essere aggiornato.

Esci da Orlumo Depot, quindi fai clic su %1.</translation>
    </message>
    <message>
        <source>TRY AGAIN</source>
        <translation>RIPROVA</translation>
    </message>
    <message>
        <source>Checks again whether Orlumo Depot has quit</source>
        <translation>Controlla di nuovo se Orlumo Depot è stato chiuso</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>ANNULLA</translation>
    </message>
    <message>
        <source>Leaves Orlumo Depot open and closes the installer without updating</source>
        <translation>Lascia aperto Orlumo Depot e chiude il programma di installazione senza aggiornare</translation>
    </message>
    <message>
        <source>Orlumo Depot was not updated, because it stays open to finish a download.

Run the Orlumo Depot Launcher again when the download is complete.</source>
        <translation>Orlumo Depot non è stato aggiornato perché resta aperto per completare un download.

Avvia di nuovo Orlumo Depot Launcher al termine del download.</translation>
    </message>
    <message>
        <source>Unexpected server response.
Please contact %1.</source>
        <translation>Risposta imprevista del server.
Contatta %1.</translation>
    </message>
    <message>
        <source>Failed to download the installer package.

%1</source>
        <translation>Impossibile scaricare il pacchetto di installazione.

%1</translation>
    </message>
    <message>
        <source>This version of %2 (v%1) is installed already.

Would you like to re-install it?</source>
        <translation>Questa versione di %2 (v%1) è già installata.

Vuoi reinstallarla?</translation>
    </message>
    <message>
        <source>A newer version of %2 (v%1) is installed already.

Please uninstall it first and then launch this installer again.

Click &quot;%3&quot; button to install over the existing version (not safe).</source>
        <translation>È già installata una versione più recente di %2 (v%1).

Disinstallala prima, quindi avvia di nuovo questo programma di installazione.

Fai clic sul pulsante «%3» per installare sopra la versione esistente (non sicuro).</translation>
    </message>
    <message>
        <source>Force</source>
        <translation>Forza</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>SÌ</translation>
    </message>
    <message>
        <source>FORCE</source>
        <translation>FORZA</translation>
    </message>
    <message>
        <source>Installs this version again</source>
        <translation>Installa di nuovo questa versione</translation>
    </message>
    <message>
        <source>Installs this version over the newer one, which is not safe</source>
        <translation>Installa questa versione sopra quella più recente, il che non è sicuro</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NO</translation>
    </message>
    <message>
        <source>CLOSE</source>
        <translation>CHIUDI</translation>
    </message>
    <message>
        <source>Keeps the installed copy and closes the installer</source>
        <translation>Mantiene la copia installata e chiude il programma di installazione</translation>
    </message>
    <message>
        <source>Keeps the newer version and closes the installer</source>
        <translation>Mantiene la versione più recente e chiude il programma di installazione</translation>
    </message>
    <message>
        <source>Closes this message and the installer</source>
        <translation>Chiude questo messaggio e il programma di installazione</translation>
    </message>
    <message>
        <source>Please click here to contact Orlumo support.</source>
        <translation>Fai clic qui per contattare l’assistenza Orlumo.</translation>
    </message>
    <message>
        <source>Unexpected error.&lt;br&gt;%1</source>
        <translation>Errore imprevisto.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected server response.&lt;br&gt;%1</source>
        <translation>Risposta imprevista del server.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Unexpected error. The URL is empty</source>
        <translation>Errore imprevisto. L’URL è vuoto</translation>
    </message>
    <message>
        <source>Unexpected error. %1 is neither HTTPS nor plain HTTP with a SHA-256 checksum.</source>
        <translation>Errore imprevisto. %1 non è né HTTPS né HTTP semplice con un checksum SHA-256.</translation>
    </message>
    <message>
        <source>Unknown network error occurred (%1).</source>
        <translation>Si è verificato un errore di rete sconosciuto (%1).</translation>
    </message>
    <message>
        <source>The response of %1 is too large.</source>
        <translation>La risposta di %1 è troppo grande.</translation>
    </message>
    <message>
        <source>Download was cancelled.</source>
        <translation>Il download è stato annullato.</translation>
    </message>
    <message>
        <source>Failed to create %1 (%2).</source>
        <translation>Impossibile creare %1 (%2).</translation>
    </message>
    <message>
        <source>I/O failure, %1 (%2)</source>
        <translation>Errore di I/O, %1 (%2)</translation>
    </message>
    <message>
        <source>No internet connection.</source>
        <translation>Nessuna connessione a Internet.</translation>
    </message>
    <message>
        <source>The downloaded file is corrupted. Re-downloading.</source>
        <translation>Il file scaricato è danneggiato. Nuovo download in corso.</translation>
    </message>
    <message>
        <source>%1 is not available, please try again later.</source>
        <translation>%1 non è disponibile. Riprova più tardi.</translation>
    </message>
    <message>
        <source>The proxy server %1 asks for a user name and password, which the launcher cannot give. Please ask your network administrator to let the launcher through, or use a network without this proxy.</source>
        <translation>Il server proxy %1 richiede un nome utente e una password che il launcher non può fornire. Chiedi all’amministratore di rete di consentire il passaggio del launcher oppure usa una rete senza questo proxy.</translation>
    </message>
    <message>
        <source>Network error.
Please try again later.</source>
        <translation>Errore di rete.
Riprova più tardi.</translation>
    </message>
    <message>
        <source>Unexpected error. %1</source>
        <translation>Errore imprevisto. %1</translation>
    </message>
    <message>
        <source>Unexpected error, %1</source>
        <translation>Errore imprevisto, %1</translation>
    </message>
    <message>
        <source>The installer package changed on disk after it was verified, so nothing was installed.</source>
        <translation>Il pacchetto di installazione è cambiato sul disco dopo la verifica, quindi non è stato installato nulla.</translation>
    </message>
    <message>
        <source>The installer package is not signed with the expected Developer ID Installer certificate, so nothing was installed.</source>
        <translation>Il pacchetto di installazione non è firmato con il certificato Developer ID Installer previsto, quindi non è stato installato nulla.</translation>
    </message>
    <message>
        <source>The installer package at %1 comes over an unencrypted connection without a checksum, so it cannot be verified.</source>
        <translation>Il pacchetto di installazione in %1 arriva tramite una connessione non crittografata senza checksum, quindi non può essere verificato.</translation>
    </message>
    <message>
        <source>Unsupported installer detected.</source>
        <translation>Rilevato un programma di installazione non supportato.</translation>
    </message>
    <message>
        <source>The installer package is a folder (a bundle-style package), which cannot be checked before it is installed, so it was not installed.</source>
        <translation>Il pacchetto di installazione è una cartella (un pacchetto di tipo bundle), che non può essere verificata prima dell’installazione, quindi non è stato installato.</translation>
    </message>
    <message>
        <source>The administrator password is required to do this.</source>
        <translation>Per questa operazione è necessaria la password di amministratore.</translation>
    </message>
    <message>
        <source>Installation failed (error %1).&lt;br&gt;%2</source>
        <translation>Installazione non riuscita (errore %1).&lt;br&gt;%2</translation>
    </message>
    <message>
        <source>Installation failed.&lt;br&gt;%1</source>
        <translation>Installazione non riuscita.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Uninstallation failed.&lt;br&gt;%1</source>
        <translation>La disinstallazione non è riuscita.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to open the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>Impossibile aprire il pacchetto di installazione.&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Failed to unpack the installer package.&lt;br&gt;&lt;br&gt;%1</source>
        <translation>Impossibile estrarre il pacchetto di installazione.&lt;br&gt;&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>There is not enough free space on %1 to install Orlumo Depot: it needs %2 and %3 is free. Free some space, then run the Orlumo Depot Launcher again.</source>
        <translation>Lo spazio libero su %1 non è sufficiente per installare Orlumo Depot: servono %2 e ne sono liberi %3. Libera spazio, quindi avvia di nuovo Orlumo Depot Launcher.</translation>
    </message>
    <message>
        <source>Unexpected error. %1 points to this computer, so it was not downloaded.</source>
        <translation>Errore imprevisto. %1 punta a questo computer, quindi non è stato scaricato.</translation>
    </message>
    <message>
        <source>The installer package was not found in the verified download, so nothing was installed.</source>
        <translation>Il pacchetto di installazione non è stato trovato nel download verificato, quindi non è stato installato nulla.</translation>
    </message>
    <message>
        <source>Not a regular file</source>
        <translation>Non è un file normale</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>Spazio esaurito sul dispositivo</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>Quota disco superata</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Permesso negato</translation>
    </message>
    <message>
        <source>Operation not permitted</source>
        <translation>Operazione non consentita</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>File system di sola lettura</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>File o cartella inesistente</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>Errore di input/output</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>Troppi livelli di collegamenti simbolici</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>Dispositivo o indirizzo inesistente</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>È una cartella</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>Non è una cartella</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>Il file esiste già</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>File troppo grande</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>Nome del file troppo lungo</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Troppi file aperti</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>Impossibile allocare memoria</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>Dispositivo o risorsa occupati</translation>
    </message>
    <message>
        <source>The extraction was cancelled.</source>
        <translation>L’estrazione è stata annullata.</translation>
    </message>
    <message>
        <source>I/O error (%1)</source>
        <translation>Errore di I/O (%1)</translation>
    </message>
    <message>
        <source>The directory %1 is not accessible.</source>
        <translation>La cartella %1 non è accessibile.</translation>
    </message>
    <message>
        <source>The archive has more than %1 entries.</source>
        <translation>L’archivio contiene più di %1 voci.</translation>
    </message>
    <message>
        <source>Error code 1.</source>
        <translation>Codice di errore 1.</translation>
    </message>
    <message>
        <source>Error code 2.</source>
        <translation>Codice di errore 2.</translation>
    </message>
    <message>
        <source>Error code 3 (%1).</source>
        <translation>Codice di errore 3 (%1).</translation>
    </message>
    <message>
        <source>Error code 4 (%1).</source>
        <translation>Codice di errore 4 (%1).</translation>
    </message>
    <message>
        <source>Error code 5 (%1).</source>
        <translation>Codice di errore 5 (%1).</translation>
    </message>
    <message>
        <source>Error code 6.</source>
        <translation>Codice di errore 6.</translation>
    </message>
    <message>
        <source>Error code 7 (%1)</source>
        <translation>Codice di errore 7 (%1)</translation>
    </message>
    <message>
        <source>Failed to download the installer package.&lt;br&gt;&lt;br&gt;Unrecognized contents.</source>
        <translation>Impossibile scaricare il pacchetto di installazione.&lt;br&gt;&lt;br&gt;Contenuto non riconosciuto.</translation>
    </message>
    <message>
        <source>Installation failed: the system&apos;s scripting service did not run the installer.&lt;br&gt;%1</source>
        <translation>Installazione non riuscita: il servizio di script del sistema non ha eseguito il programma di installazione.&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>An earlier installation of Orlumo Depot is still running. Wait until it has ended, then run the Orlumo Depot Launcher again.</source>
        <translation>È ancora in corso un’installazione precedente di Orlumo Depot. Attendi che sia terminata, quindi avvia di nuovo Orlumo Depot Launcher.</translation>
    </message>
    <message>
        <source>Unexpected error, timed out mounting %1</source>
        <translation>Errore imprevisto, tempo scaduto durante il montaggio di %1</translation>
    </message>
    <message>
        <source>Unexpected error, couldn&apos;t mount %1</source>
        <translation>Errore imprevisto, impossibile montare %1</translation>
    </message>
    <message>
        <source>The installer file is corrupted %1</source>
        <translation>Il file di installazione è danneggiato: %1</translation>
    </message>
    <message>
        <source>The installer file has unsupported format %1</source>
        <translation>Il file di installazione ha un formato non supportato: %1</translation>
    </message>
</context>
</TS>
